#pragma once

// The ways out of the browser: QuitNow, ConfirmQuit and ForcedStop all end in
// QuitSequence, which clears the screen, deletes the job file and the dump file,
// leaves the banner and the final line, and ends the run (ProgramEnd).

#include <string_view>

#include "catalogue/Program.h"

namespace orblis {

// "q" "Q" "ﾀ": QuitSequence with no reason in front of the final line.
[[noreturn]] void QuitNow(Program& program);
// ESC: asks "終了しますか？(y/n)" on row 25, the bar drawn again first so that
// no failure line stands beside it, and waits for an answer. A yes (y Y ｙ Ｙ)
// runs QuitNow; a no (n N ｎ Ｎ) blanks the question and returns;
// every other key is dropped and the question stays. A forced stop while it
// waits ends the run through ForcedStop.
void ConfirmQuit(Program& program);
// The quit sequence with "強制" in front of the final line. A forced stop may
// come at any moment, before the first job has made the work files or while
// the reader writes the first dump: a work file that is not there is passed
// over, so that it always ends with its own screen and status.
[[noreturn]] void ForcedStop(Program& program);

// Blanks the scrolling window in the text colour (the whole screen once the
// bottom bar is drawn), deletes "orblis$.tmp" and then "orblis$.dat", writes
// "ORBLIS Ver1.00" on row 1 and exitReason followed by "終了しました。" on
// row 2, and throws ProgramEnd{0}. Sets program.Ending first, so no forced
// stop interrupts it. A work file that cannot be deleted (a missing one
// among them) throws PlatformError out of it, before the banner is written.
[[noreturn]] void QuitSequence(Program& program, std::string_view exitReason);

}  // namespace orblis
