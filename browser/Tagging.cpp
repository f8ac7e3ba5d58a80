#include "browser/Tagging.h"

#include "browser/Cursor.h"
#include "catalogue/StartUp.h"
#include "screen/EntryList.h"
#include "screen/Layout.h"

namespace orblis {

namespace {

void Tag(BrowserState& s, DirEntry& entry) {
    entry.EntryFlags += FlagTagged;
    ++s.TaggedCount;
    s.TaggedBytes += entry.EntrySize;
}

void Untag(BrowserState& s, DirEntry& entry) {
    entry.EntryFlags -= FlagTagged;
    --s.TaggedCount;
    s.TaggedBytes -= entry.EntrySize;
}

void Toggle(BrowserState& s, DirEntry& entry) {
    if (IsTagged(entry)) {
        Untag(s, entry);
    } else {
        Tag(s, entry);
    }
}

// The tag mark of the cursor's row, for the entry under the cursor.
void DrawCursorTagMark(Program& program) {
    program.Screen.MoveCursor(ScreenRowOf(program.State.CursorRow), TagMarkColumn);
    DrawTagMark(program.Screen, program.Table, program.State.CursorIndex);
}

}  // namespace

void ToggleTag(Program& program) {
    BrowserState& s = program.State;
    DirEntry& entry = program.Table[s.CursorIndex];
    if (!IsFile(entry)) return;
    Toggle(s, entry);
    DrawCursorTagMark(program);
    DrawTagTotals(program.Screen, s);
}

void ToggleTagAndAdvance(Program& program) {
    BrowserState& s = program.State;
    DirEntry& entry = program.Table[s.CursorIndex];
    if (IsFile(entry)) {
        Toggle(s, entry);
        DrawTagTotals(program.Screen, s);
        DrawCursorTagMark(program);
    }
    CursorDown(program);
}

void TagAllOrNone(Program& program) {
    BrowserState& s = program.State;
    // The totals are counted entry by entry rather than copied from FileCount
    // and FileBytes, so they always describe the tag bits that were set.
    const bool tagAll = s.TaggedCount == 0;
    for (int i = 1; i <= s.EntryCount; ++i) {
        CheckForcedStop(program);
        DirEntry& entry = program.Table[i];
        if (!IsFile(entry)) continue;
        if (tagAll && !IsTagged(entry)) {
            Tag(s, entry);
        } else if (!tagAll && IsTagged(entry)) {
            Untag(s, entry);
        }
    }
    if (!tagAll) {
        s.TaggedCount = 0;
        s.TaggedBytes = 0;
    }
    RedrawTagMarks(program);
}

void InvertTags(Program& program) {
    BrowserState& s = program.State;
    for (int i = 1; i <= s.EntryCount; ++i) {
        CheckForcedStop(program);
        DirEntry& entry = program.Table[i];
        if (IsFile(entry)) Toggle(s, entry);
    }
    RedrawTagMarks(program);
}

void HomeKey(Program& program) {
    ReadShiftState(program);
    if (program.State.ShiftState == 1) {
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
