#include "browser/Tagging.h"

#include "browser/Cursor.h"
#include "catalogue/StartUp.h"
#include "model/FileExtents.h"
#include "screen/EntryList.h"
#include "screen/Layout.h"

namespace orblis {

namespace {

// A tag belongs to a file: every row of a file in several extents carries it,
// and the totals count the file once with all its bytes.
void SetTag(Program& program, FileRows rows, bool tagged) {
    BrowserState& s = program.State;
    if (IsTagged(program.Table[rows.First]) == tagged) return;
    for (int i = rows.First; i <= rows.Last; ++i) {
        DirEntry& entry = program.Table[i];
        if (tagged) {
            entry.EntryFlags |= FlagTagged;
        } else {
            entry.EntryFlags &= ~FlagTagged;
        }
    }
    const int sign = tagged ? 1 : -1;
    s.TaggedCount += sign;
    s.TaggedBytes += sign * FileSizeOf(program.Table, rows);
}

// The rows of the file under the cursor.
FileRows CursorFile(const Program& program) {
    return FileRowsOf(program.Table, program.State.EntryCount, program.State.CursorIndex);
}

void Toggle(Program& program, FileRows rows) {
    SetTag(program, rows, !IsTagged(program.Table[rows.First]));
}

// The tag marks of the file's rows on the page shown: the cursor's row, and
// the file's other extents beside it.
void DrawFileTagMarks(Program& program, FileRows rows) {
    const int first = FirstIndexOfPage(program.State.CurrentPage);
    for (int r = 1; r <= PageRows; ++r) {
        const int i = first + r - 1;
        if (i < rows.First || i > rows.Last) continue;
        program.Screen.MoveCursor(ScreenRowOf(r), TagMarkColumn);
        DrawTagMark(program.Screen, program.Table, i);
    }
}

}  // namespace

void ToggleTag(Program& program) {
    BrowserState& s = program.State;
    if (!IsFile(program.Table[s.CursorIndex])) return;
    const FileRows rows = CursorFile(program);
    Toggle(program, rows);
    DrawFileTagMarks(program, rows);
    DrawTagTotals(program.Screen, s);
}

void ToggleTagAndAdvance(Program& program) {
    BrowserState& s = program.State;
    if (IsFile(program.Table[s.CursorIndex])) {
        const FileRows rows = CursorFile(program);
        Toggle(program, rows);
        DrawTagTotals(program.Screen, s);
        DrawFileTagMarks(program, rows);
    }
    CursorDown(program);
}

void TagAllOrNone(Program& program) {
    BrowserState& s = program.State;
    // The totals are counted entry by entry rather than copied from FileCount
    // and FileBytes, so they always describe the tag bits that were set.
    const bool tagAll = s.TaggedCount == 0;
    for (int i = 1; i <= s.EntryCount;) {
        CheckForcedStop(program);
        const FileRows rows = FileRowsOf(program.Table, s.EntryCount, i);
        if (IsFile(program.Table[i])) SetTag(program, rows, tagAll);
        i = rows.Last + 1;
    }
    if (!tagAll) {
        s.TaggedCount = 0;
        s.TaggedBytes = 0;
    }
    RedrawTagMarks(program);
}

void InvertTags(Program& program) {
    BrowserState& s = program.State;
    for (int i = 1; i <= s.EntryCount;) {
        CheckForcedStop(program);
        const FileRows rows = FileRowsOf(program.Table, s.EntryCount, i);
        if (IsFile(program.Table[i])) Toggle(program, rows);
        i = rows.Last + 1;
    }
    RedrawTagMarks(program);
}

void HomeKey(Program& program) {
    if (ReadShiftState(program)) {
        InvertTags(program);
    } else {
        TagAllOrNone(program);
    }
}

void RedrawTagMarks(Program& program) {
    const BrowserState& s = program.State;
    for (int r = 1; r <= PageRows; ++r) {
        const int i = FirstIndexOfPage(s.CurrentPage) + r - 1;
        if (i > s.EntryCount) break;
        program.Screen.MoveCursor(ScreenRowOf(r), TagMarkColumn);
        DrawTagMark(program.Screen, program.Table, i);
    }
    DrawTagTotals(program.Screen, s);
}

}  // namespace orblis
