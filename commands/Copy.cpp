#include "commands/Copy.h"

#include "catalogue/Jobs.h"
#include "model/FileExtents.h"
#include "model/Texts.h"
#include "screen/EntryList.h"
#include "screen/Frame.h"

namespace orblis {

namespace {

void AddFile(std::vector<int>& selection, FileRows rows) {
    for (int i = rows.First; i <= rows.Last; ++i) selection.push_back(i);
}

}  // namespace

std::vector<int> SelectedFiles(const Program& program) {
    const BrowserState& s = program.State;
    std::vector<int> selection;
    if (s.TaggedCount != 0) {
        // File by file, so that a file in several extents goes whole and once
        // however many of its rows carry the tag.
        for (int i = 1; i <= s.EntryCount;) {
            const FileRows rows = FileRowsOf(program.Table, s.EntryCount, i);
            for (int j = rows.First; j <= rows.Last; ++j) {
                if (IsTagged(program.Table[j])) {
                    AddFile(selection, rows);
                    break;
                }
            }
            i = rows.Last + 1;
        }
        return selection;
    }
    // An empty listing has no entry under the cursor, whatever row 1 still holds.
    if (CursorOnEntry(s) && IsFile(program.Table[s.CursorIndex])) {
        AddFile(selection, FileRowsOf(program.Table, s.EntryCount, s.CursorIndex));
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
