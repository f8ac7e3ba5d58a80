#include "platform/TerminalType.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

namespace orblis::platform {

std::optional<std::string> TerminalTypeProblem() {
    const char* variable = std::getenv("TERM");
    const std::string type = variable != nullptr && *variable != '\0' ? variable : "";
    const std::string named = type.empty() ? "(TERM not set)" : type;
    int status = 0;
    if (type.empty() || setupterm(type.c_str(), STDOUT_FILENO, &status) != OK) {
        return "cannot use the terminal: unknown terminal type " + named;
    }
    const char* cursorAddress = tigetstr("cup");
    const bool addressable =
        cursorAddress != nullptr && cursorAddress != reinterpret_cast<const char*>(-1);
    const bool hardCopy = tigetflag("hc") > 0;
    del_curterm(cur_term);
    if (!addressable || hardCopy) {
        return "cannot use the terminal: the terminal type " + named + " cannot move the cursor";
    }
    return std::nullopt;
}

}  // namespace orblis::platform
