#pragma once

// The cursor and paging model: CurrentPage, CursorIndex and CursorRow over the
// EntryCount entries of the listing, 18 to a page. Every move keeps
// CursorIndex = (CurrentPage - 1) x 18 + CursorRow and CursorIndex <= EntryCount,
// and redraws exactly what it changed: the old and the new list row for a move
// within the page, the whole list area and the page indicator for a new page.
// A move that cannot be made changes and draws nothing; no move wraps.
//
// Every operation expects the cursor on an entry (1 <= CursorIndex <=
// EntryCount); the key table does not run them on an empty listing.

#include "catalogue/Program.h"

namespace orblis {

void CursorDown(Program& program);    // next entry; on row 18 NextPage
void CursorUp(Program& program);      // previous entry; on row 1 row 18 of the page before
void NextPage(Program& program);      // first row of the next page
void PreviousPage(Program& program);  // first row of the page before
void PageTop(Program& program);       // first row of the page shown
void PageBottom(Program& program);    // last row of the page shown that holds an entry
void FirstEntry(Program& program);    // entry 1 on page 1
void LastEntry(Program& program);     // entry EntryCount on the last page

// The keys whose move depends on SHIFT: each asks ReadShiftState as it runs.
void TopOrFirstEntry(Program& program);      // "," "-" "ﾎ": FirstEntry with SHIFT, else PageTop
void BottomOrLastEntry(Program& program);    // "+" "." "ﾚ": LastEntry with SHIFT, else PageBottom
void FirstEntryIfShifted(Program& program);  // "=": FirstEntry with SHIFT, else nothing

// Redraws list row oldRow for entry oldIndex, then row CursorRow for entry
// CursorIndex: the highlight leaves the old row for the new one.
void MoveCursorWithinPage(Program& program, int oldRow, int oldIndex);
// Redraws the list area for CurrentPage, then the page indicator.
void ShowPage(Program& program);

}  // namespace orblis
