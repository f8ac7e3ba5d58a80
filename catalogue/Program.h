#pragma once

// Everything a handler reaches: the program state, the console model and the
// platform. Handlers are functions of a Program&; they read and write its state
// directly, as the globals of the original design.

#include "model/BrowserState.h"
#include "model/Platform.h"
#include "screen/Console.h"

namespace orblis {

struct Program {
    Program(Files& files, CommandInterpreter& interpreter, Keyboard& keyboard)
        : Disk(files), Interpreter(interpreter), Keys(keyboard) {}

    BrowserState State;
    EntryTable Table;
    Console Screen;
    Files& Disk;
    CommandInterpreter& Interpreter;
    Keyboard& Keys;

    // First error line of the reader job that failed during the current load
    // (empty when none failed); shown on row 25 after the redraw.
    Bytes ReaderFailure;
    // Set once QuitSequence has begun: no forced stop interrupts it.
    bool Ending = false;
};

// Thrown by QuitSequence once the process is to end; platform/Main.cpp catches
// it, restores the terminal and exits with ExitStatus.
struct ProgramEnd {
    int ExitStatus = 0;
};

// Runs ForcedStop when a forced stop is pending; called between the steps of
// the program (the console calls it before each of its operations).
void CheckForcedStop(Program& program);

}  // namespace orblis
