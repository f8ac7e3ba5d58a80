#include "commands/Copy.h"

#include "catalogue/Jobs.h"
#include "model/Texts.h"
#include "screen/EntryList.h"
#include "screen/Frame.h"

namespace orblis {

std::vector<int> SelectedFiles(const Program& program) {
    const BrowserState& s = program.State;
    std::vector<int> selection;
    if (s.TaggedCount != 0) {
        for (int i = 1; i <= s.EntryCount; ++i) {
            if (IsTagged(program.Table[i])) selection.push_back(i);
        }
        return selection;
    }
    // An empty listing has no entry under the cursor, whatever row 1 still holds.
    if (CursorOnEntry(s) && IsFile(program.Table[s.CursorIndex])) {
        selection.push_back(s.CursorIndex);
    }
    return selection;
}

Bytes FileJobLine(const Program& program, int i) {
    const DirEntry& entry = program.Table[i];
    return JobLine(program.State.JobLeadNumber, int64_t(uint64_t(entry.EntryExtent) * BlockBytes),
                   entry.EntrySize, entry.EntryName);
}

void CopyFiles(Program& program) {
    const std::vector<int> selection = SelectedFiles(program);
    if (selection.empty()) return;

    DrawBusyCopyItem(program.Screen);
    {
        std::unique_ptr<TextFile> jobFile = program.Disk.CreateTextFile(JobFileName);
        for (int i : selection) {
            CheckForcedStop(program);
            jobFile->WriteLine(FileJobLine(program, i));
        }
        jobFile->Close();
    }
    CheckForcedStop(program);
    const Bytes failure = RunReader(program, CopyingWord);

    RestoreBottomBar(program.Screen, program.State);
    if (!failure.empty()) {
        // The copy is not undone or retried; the user only learns that a file
        // did not arrive.
        DrawFailureLine(program.Screen, failure);
    }
    DrawCopyItem(program.Screen);
}

}  // namespace orblis
