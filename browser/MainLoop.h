#pragma once

// The main loop: read one key, find its entry in the KeyTable, run its handler.

#include "catalogue/Program.h"

namespace orblis {

// Runs until the program ends (QuitSequence throws ProgramEnd).
[[noreturn]] void MainLoop(Program& program);

// One turn of the loop for the key text given.
void HandleKey(Program& program, const Bytes& key);

}  // namespace orblis
