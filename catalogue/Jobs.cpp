#include "catalogue/Jobs.h"

#include <algorithm>
#include <memory>

#include "catalogue/DirectoryRecords.h"
#include "model/Texts.h"
#include "screen/EntryList.h"
#include "screen/Layout.h"
#include "screen/ProgressLine.h"

namespace orblis {

Bytes ReaderCommandLine() {
    return Bytes(ReaderProgram) + " " + JobFileName + Bytes(ReaderRedirection);
}

namespace {

// Shows the reader's reports on row 25 while it runs.
class ProgressOnBar final : public ProgressDisplay {
public:
    ProgressOnBar(Program& program, std::string_view word) : program_(program), word_(word) {}

    void ShowProgress(const ReaderProgress& progress) override {
        if (!shown_) {
            RestoreBottomBar(program_.Screen, program_.State);
            shown_ = true;
        }
        DrawProgressLine(program_.Screen, word_, progress);
        program_.Screen.MoveCursor(HelpRow, Console::Columns);
    }

private:
    Program& program_;
    std::string_view word_;
    bool shown_ = false;
};

}  // namespace

Bytes RunReader(Program& program, std::string_view progressWord) {
    program.Screen.MoveCursor(HelpRow, Console::Columns);
    ProgressOnBar progress(program, progressWord);
    CommandResult result = program.Interpreter.Run(ReaderCommandLine(), &progress);
    CheckForcedStop(program);
    if (result.ExitStatus == 0) return {};
    Bytes failure = result.FirstErrorLine;
    if (failure.empty()) {
        // A reader that ended without a word still gets a line of its own, so
        // the user learns that the job failed, and how.
        failure = result.Signal != 0
                      ? Bytes(ReaderProgram) + ": killed by signal " + std::to_string(result.Signal)
                      : Bytes(ReaderProgram) + ": exit status " + std::to_string(result.ExitStatus);
    }
    return failure;
}

Bytes RequestDump(Program& program, int64_t start, int64_t length) {
    std::unique_ptr<TextFile> jobFile = program.Disk.CreateTextFile(JobFileName);
    jobFile->WriteLine(JobLine(program.State.JobLeadNumber, start, length, DumpFileName));
    jobFile->Close();
    CheckForcedStop(program);
    return RunReader(program, ReadingWord);
}

Bytes RequestDirectoryDump(Program& program, uint32_t dirExtent, int64_t length) {
    // In 64 bits: a directory beyond block 1048575 lies past 2 GiB. A record
    // that says 0xFFFFFFFF would have the reader write 4 GiB of the disc out,
    // on every visit, of which the table takes the first rows alone.
    return RequestDump(program, int64_t(dirExtent) * BlockBytes,
                       std::min(length, DirectoryDumpLimit));
}

Bytes RequestRootDump(Program& program, uint32_t dirExtent, int32_t rootBlocks) {
    return RequestDirectoryDump(program, dirExtent, int64_t(rootBlocks) * BlockBytes);
}

}  // namespace orblis
