#pragma once

// The notice that a terminal too small for the 80x25 screen shows instead of
// it: the size needed and the size it has, how to leave, and inside tmux that
// its status line takes a row.

#include <string>
#include <vector>

namespace orblis::platform {

// The notice's lines for a terminal of height rows and width columns, wrapped at blanks to
// its width (a word wider than that is cut) and cut to its height. The tmux
// line comes when the rows are too few and insideTmux is set.
std::vector<std::string> SizeNoticeLines(int height, int width, bool insideTmux);

// Whether ORBLIS runs inside tmux: $TMUX is set, or $TERM names tmux.
bool InsideTmux();

}  // namespace orblis::platform
