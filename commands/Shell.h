#pragma once

// The command shell: steps out of the browser into the user's interactive
// command interpreter and back.

#include "catalogue/Program.h"

namespace orblis {

// Function key 3: clears the screen, writes how to come back, runs the
// interpreter until the user leaves it, clears the screen again and redraws
// the whole screen from the state as it was (directory, page, cursor, tags).
// An interpreter that cannot be started ends nothing: the screen is redrawn
// the same way, with the reason on the bottom row. Reads nothing from the
// disc.
void CommandShell(Program& program);

}  // namespace orblis
