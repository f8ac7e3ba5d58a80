#pragma once

// The variable parts of the screen: the 18 list rows with their tag marks and
// the cursor bar, the header fields (volume label, current path, totals) and
// the page indicator, and RedrawScreen, the order in which the whole screen is
// drawn. These steps read the program state and never change it.

#include "model/BrowserState.h"
#include "screen/Console.h"

namespace orblis {

// The first limit bytes of text, all of it when shorter. When the cut falls
// between the two bytes of a double-width character, its lead byte becomes a
// blank: alone it would pair with whatever the console writes next, or show as
// a stray graphic character. The text is scanned from its start, since a trail
// byte can hold a lead byte's value.
std::string CutText(std::string_view text, size_t limit);

// The text of value right-aligned in width columns. A value whose digits are wider is
// given in the first of K, M, G, T, P, E (1024 each, the previous one's 1024)
// whose form fits, rounded up: 4294965248 in nine columns is " 4194302K".
// Sizes, totals and page numbers are written this way, so that none ever
// runs over the frame or the stamp beside it.
std::string FittedNumber(int64_t value, int width);

// DrawFrame, the header fields, the page indicator and DrawPage, in that order.
void RedrawScreen(Console& console, const BrowserState& state, const EntryTable& table);

// The label field (row 3) and the path field (row 5), columns 3-57, blanked
// first: at most the first 32 bytes of VolumeLabel and the first 55 of
// CurrentPath. Where that cut falls inside a double-byte character its first
// byte shows as a blank. Both are disc texts: every byte is a cell.
void DrawVolumeLabel(Console& console, const BrowserState& state);
void DrawCurrentPath(Console& console, const BrowserState& state);
// The totals' fields: bytes in columns 59-67 and files in 72-77, as FittedNumber writes them.
void DrawFileTotals(Console& console, const BrowserState& state);     // row 3
void DrawTagTotals(Console& console, const BrowserState& state);      // row 5
void DrawPageIndicator(Console& console, const BrowserState& state);  // row 25, columns 68-74

// The whole list area: all 18 rows cleared, then the rows of CurrentPage.
void DrawPage(Console& console, const BrowserState& state, const EntryTable& table);
// List row r (1-18) showing entry i, highlighted when r equals CursorRow: the
// tag mark, the name fitted to 49 columns (a longer name keeps 46 bytes and
// gets " * "; a double-byte character cut there shows as a blank), "Directory "
// or the size in nine columns (FittedNumber) and a blank, the stamp in columns
// 63-79. Leaves the colour code at the row colour and the cursor at column 80.
void DrawRow(Console& console, const BrowserState& state, const EntryTable& table, int r, int i);
// Blanks columns 2 to 79 of the cursor's row in colour 7.
void ClearRow(Console& console);
// Columns 2-3 of the cursor's row: "→" when entry i is tagged, else two blanks.
void DrawTagMark(Console& console, const EntryTable& table, int i);

// Makes row 25 clear for a message: the bottom bar (DrawBottomBar) and the
// page indicator drawn again, so that nothing of an earlier line there (a
// reader's failure line) stays beside what is written next. Whatever writes
// on row 25 calls it first.
void RestoreBottomBar(Console& console, const BrowserState& state);
// Writes a message at row 25, column 4 in colour code 15.
void DrawMessage(Console& console, std::string_view text);
// Writes count blanks at row 25, column 4 in colour code 15.
void ClearMessage(Console& console, int count);
// The failure line of a reader job: row 25 from column 4, colour 15, cut to
// 64 columns without splitting a double-width character.
void DrawFailureLine(Console& console, std::string_view line);

}  // namespace orblis
