#include "browser/Cursor.h"

#include "catalogue/StartUp.h"
#include "screen/EntryList.h"

namespace orblis {

void MoveCursorWithinPage(Program& program, int oldRow, int oldIndex) {
    BrowserState& s = program.State;
    DrawRow(program.Screen, s, program.Table, oldRow, oldIndex);
    DrawRow(program.Screen, s, program.Table, s.CursorRow, s.CursorIndex);
}

void ShowPage(Program& program) {
    DrawPage(program.Screen, program.State, program.Table);
    DrawPageIndicator(program.Screen, program.State);
}

void CursorDown(Program& program) {
    BrowserState& s = program.State;
    if (s.CursorIndex == s.EntryCount) return;
    if (s.CursorRow == PageRows) {
        NextPage(program);
        return;
    }
    const int oldRow = s.CursorRow;
    const int oldIndex = s.CursorIndex;
    ++s.CursorRow;
    ++s.CursorIndex;
    MoveCursorWithinPage(program, oldRow, oldIndex);
}

void CursorUp(Program& program) {
    BrowserState& s = program.State;
    if (s.CursorRow == 1) {
        if (s.CurrentPage == 1) return;
        --s.CursorIndex;
        s.CursorRow = PageRows;
        --s.CurrentPage;
        ShowPage(program);
        return;
    }
    --s.CursorRow;
    --s.CursorIndex;
    MoveCursorWithinPage(program, s.CursorRow + 1, s.CursorIndex + 1);
}

void NextPage(Program& program) {
    BrowserState& s = program.State;
    if (s.CurrentPage == s.PageCount) return;
    s.CursorRow = 1;
    s.CursorIndex = FirstIndexOfPage(s.CurrentPage + 1);
    ++s.CurrentPage;
    ShowPage(program);
}

void PreviousPage(Program& program) {
    BrowserState& s = program.State;
    if (s.CurrentPage == 1) return;
    s.CursorRow = 1;
    --s.CurrentPage;
    s.CursorIndex = FirstIndexOfPage(s.CurrentPage);
    ShowPage(program);
}

void PageTop(Program& program) {
    BrowserState& s = program.State;
    if (s.CursorRow == 1) return;
    const int oldRow = s.CursorRow;
    const int oldIndex = s.CursorIndex;
    s.CursorIndex = FirstIndexOfPage(s.CurrentPage);
    s.CursorRow = 1;
    MoveCursorWithinPage(program, oldRow, oldIndex);
}

void PageBottom(Program& program) {
    BrowserState& s = program.State;
    if (s.CursorRow == PageRows || s.CursorIndex == s.EntryCount) return;
    const int oldRow = s.CursorRow;
    const int oldIndex = s.CursorIndex;
    if (s.CurrentPage == s.PageCount) {
        // The last page may be partial: its bottom is the last entry.
        s.CursorIndex = s.EntryCount;
        s.CursorRow = s.EntryCount - FirstIndexOfPage(s.PageCount) + 1;
    } else {
        s.CursorIndex = FirstIndexOfPage(s.CurrentPage) + PageRows - 1;
        s.CursorRow = PageRows;
    }
    MoveCursorWithinPage(program, oldRow, oldIndex);
}

void FirstEntry(Program& program) {
    BrowserState& s = program.State;
    if (s.CurrentPage == 1) {
        PageTop(program);
        return;
    }
    s.CurrentPage = 1;
    s.CursorIndex = 1;
    s.CursorRow = 1;
    ShowPage(program);
}

void LastEntry(Program& program) {
    BrowserState& s = program.State;
    if (s.CurrentPage == s.PageCount) {
        PageBottom(program);
        return;
    }
    s.CurrentPage = s.PageCount;
    s.CursorIndex = s.EntryCount;
    s.CursorRow = (s.EntryCount - 1) % PageRows + 1;
    ShowPage(program);
}

void TopOrFirstEntry(Program& program) {
    if (ReadShiftState(program)) {
        FirstEntry(program);
    } else {
        PageTop(program);
    }
}

void BottomOrLastEntry(Program& program) {
    if (ReadShiftState(program)) {
        LastEntry(program);
    } else {
        PageBottom(program);
    }
}

void FirstEntryIfShifted(Program& program) {
    if (ReadShiftState(program)) FirstEntry(program);
}

}  // namespace orblis
