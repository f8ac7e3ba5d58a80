#pragma once

// Everything a handler reaches: the program state, the console model and the
// platform. Handlers are functions of a Program&; they read and write its state
// directly, as globals that live for the whole run.

#include <cstdint>
#include <vector>

#include "catalogue/LongNameState.h"
#include "model/BrowserState.h"
#include "model/Platform.h"
#include "screen/Console.h"

namespace orblis {

struct Program;

// Where a directory lies on the disc: its first block and the length of it
// that was dumped.
struct DirectoryPlace {
    uint32_t Extent = 0;
    int64_t Length = 0;
};

// What ends the run once a forced stop is found pending. The quit sequence
// sits above the catalogue, whose own steps check for a forced stop too, so
// whoever builds the Program hands it in (the quit commands' ForcedStop).
using ForcedStopHandler = void (*)(Program& program);

struct Program {
    Program(Console& screen, Files& files, CommandInterpreter& interpreter, Keyboard& keyboard,
            ForcedStopHandler forcedStop)
        : Screen(screen),
          Disk(files),
          Interpreter(interpreter),
          Keys(keyboard),
          ForcedStop(forcedStop) {}

    BrowserState State;
    EntryTable Table;
    Console& Screen;
    Files& Disk;
    CommandInterpreter& Interpreter;
    Keyboard& Keys;
    ForcedStopHandler ForcedStop;

    // Set for --long-names: the listing shows the names the disc's authors
    // gave (Rock Ridge, else Joliet), turned into Shift-JIS by this encoding.
    // Without it the identifiers are shown as recorded.
    TextEncoding* LongNames = nullptr;
    LongNameState Names;

    // The directory listed, and the directories it was entered from, the
    // root first, one for each name of CurrentPath: Backspace in a directory
    // without a parent record (one of length 0 has no records at all) goes
    // back to the last of them.
    DirectoryPlace Listed;
    std::vector<DirectoryPlace> EnteredFrom;

    // Set once the quit sequence has begun: no forced stop interrupts it.
    bool Ending = false;
};

// Thrown by the quit sequence once the process is to end; platform/Main.cpp
// catches it, restores the terminal and exits with ExitStatus.
struct ProgramEnd {
    int ExitStatus = 0;
};

// Runs ForcedStop when a forced stop is pending and the quit sequence has not
// begun; called between the steps of the program (the console calls it before
// each of its operations).
inline void CheckForcedStop(Program& program) {
    if (!program.Ending && program.Keys.ForcedStopPending()) program.ForcedStop(program);
}

}  // namespace orblis
