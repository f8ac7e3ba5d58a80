#include "commands/Shell.h"

#include "model/Texts.h"
#include "screen/EntryList.h"
#include "screen/Layout.h"

namespace orblis {

void CommandShell(Program& program) {
    Console& screen = program.Screen;
    screen.SetColour(TextColour);
    screen.ClearWindow();
    screen.LineEnd();
    screen.MoveCursor(1, 1);
    screen.WriteLine(ShellReturnHint);
    const Bytes failure = program.Interpreter.RunInteractive();
    screen.ClearWindow();
    screen.LineEnd();
    RedrawScreen(screen, program.State, program.Table);
    if (!failure.empty()) DrawFailureLine(screen, failure);
}

}  // namespace orblis
