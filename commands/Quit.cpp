#include "commands/Quit.h"

#include <array>

#include "catalogue/DirectoryRecords.h"
#include "catalogue/Jobs.h"
#include "model/Texts.h"
#include "screen/EntryList.h"
#include "screen/Layout.h"

namespace orblis {

namespace {

using namespace std::string_view_literals;

// Compared with the whole key text; no katakana byte is an answer.
constexpr std::array<std::string_view, 4> YesAnswers = {"y"sv, "Y"sv, FullWidthSmallY,
                                                        FullWidthCapitalY};
constexpr std::array<std::string_view, 4> NoAnswers = {"n"sv, "N"sv, FullWidthSmallN,
                                                       FullWidthCapitalN};

bool IsOneOf(const Bytes& key, const std::array<std::string_view, 4>& answers) {
    for (std::string_view answer : answers) {
        if (key == answer) return true;
    }
    return false;
}

// Whether the quit sequence takes a missing work file for a failure.
enum class MissingWorkFile { Fails, PassedOver };

[[noreturn]] void EndRun(Program& program, std::string_view exitReason, MissingWorkFile missing) {
    program.Ending = true;
    Console& screen = program.Screen;
    screen.SetColour(TextColour);
    screen.ClearWindow();
    screen.LineEnd();
    if (missing == MissingWorkFile::Fails) {
        program.Disk.DeleteFile(JobFileName);
        program.Disk.DeleteFile(DumpFileName);
    } else {
        program.Disk.DeleteFileIfPresent(JobFileName);
        program.Disk.DeleteFileIfPresent(DumpFileName);
    }
    screen.MoveCursor(1, 1);
    screen.WriteLine(Title);
    screen.WriteText(exitReason);
    screen.WriteLine(EndedText);
    throw ProgramEnd{0};
}

}  // namespace

void QuitNow(Program& program) { QuitSequence(program, ""); }

void ConfirmQuit(Program& program) {
    RestoreBottomBar(program.Screen, program.State);
    DrawMessage(program.Screen, QuitQuestion);
    for (;;) {
        CheckForcedStop(program);
        // Blocks until a key or a forced stop; the latter comes back as an
        // empty key and is acted on by the check above.
        const Bytes key = program.Keys.ReadKey(true);
        if (IsOneOf(key, YesAnswers)) QuitNow(program);
        if (IsOneOf(key, NoAnswers)) {
            ClearMessage(program.Screen, int(QuitQuestion.size()));
            return;
        }
    }
}

void ForcedStop(Program& program) { EndRun(program, ForcedReason, MissingWorkFile::PassedOver); }

void QuitSequence(Program& program, std::string_view exitReason) {
    EndRun(program, exitReason, MissingWorkFile::Fails);
}

}  // namespace orblis
