#pragma once

// Whether the terminal named by $TERM can show the screen at all: its terminfo
// entry must be found and must be able to put the cursor anywhere (a "dumb"
// terminal or a printing one cannot). Asked before the terminal is taken, so
// that a terminal that cannot be used is never written to.

#include <optional>
#include <string>

namespace orblis::platform {

// Nothing when the terminal can be used; else why not, as
// "cannot use the terminal: ...".
std::optional<std::string> TerminalTypeProblem();

}  // namespace orblis::platform
