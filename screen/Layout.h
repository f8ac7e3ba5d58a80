#pragma once

// Where things stand on the 80x25 screen, and in which colours. Rows and
// columns count from 1; the frame's own lines and headings are placed by
// screen/Frame.cpp around these fields.

namespace orblis {

// Rows.
inline constexpr int HelpRow = 1;       // the help line and the title
inline constexpr int LabelRow = 3;      // the volume label and the directory totals
inline constexpr int PathRow = 5;       // the current path and the tag totals
inline constexpr int FirstListRow = 7;  // list row 1 of the page
inline constexpr int LastListRow = 24;  // list row 18
inline constexpr int BarRow = 25;       // the bottom bar: messages and the page indicator

// The screen row of list row r (1 to 18) of the page.
inline constexpr int ScreenRowOf(int r) { return FirstListRow + r - 1; }

// Columns of the header fields.
inline constexpr int FieldColumn = 3;        // the label and the path, on a blanked field
inline constexpr int FieldWidth = 55;        //   of this many columns
inline constexpr int LabelWidth = 32;        // at most this much of the label is shown
inline constexpr int TotalBytesColumn = 59;  // FileBytes and TaggedBytes
inline constexpr int TotalBytesWidth = 9;    //   in this many columns, then "Byte"
inline constexpr int TotalCountColumn = 72;  // FileCount and TaggedCount
inline constexpr int TotalCountWidth = 6;    //   in this many columns, then "個"
inline constexpr int TotalsBorderColumn = TotalBytesColumn - 1;  // the line left of the totals

// Columns of a list row, inside the borders of columns 1 and 80.
inline constexpr int TagMarkColumn = 2;  // the tag mark, two columns
inline constexpr int NameColumn = 4;     // the name, 49 columns
inline constexpr int SizeColumn = 53;    // the size or "Directory "
inline constexpr int SizeWidth = 9;      //   the size in this many columns, then a blank
inline constexpr int StampColumn = SizeColumn + SizeWidth + 1;  // the time stamp
inline constexpr int LastListColumn = 79;                       // nothing of a row goes past this

// Columns of the help line's items, whose busy forms are drawn over them.
inline constexpr int ReturnItemColumn = 1;
inline constexpr int BsItemColumn = 26;
inline constexpr int CopyItemColumn = 47;

// Columns of the bottom bar.
inline constexpr int BarColumn = 3;         // the bar, between the frame's corner pieces
inline constexpr int MessageColumn = 4;     // messages and the reader's failure line
inline constexpr int PageColumn = 68;       // CurrentPage
inline constexpr int PageCountColumn = 72;  // PageCount, after the "/" in front of it
inline constexpr int PageWidth = 3;         //   each in this many columns

// Colour codes: 0 to 7 a colour on black, Reversed + n black on colour n.
inline constexpr int Reversed = 8;
inline constexpr int FileColour = 2;   // green: the row of a file
inline constexpr int FrameColour = 3;  // cyan: the frame, the help line's words, a directory's row
inline constexpr int HeadingColour = 6;  // yellow: the headings and the title
inline constexpr int TextColour = 7;     // white: fields, tag marks, colons, blanks, plain text
inline constexpr int BusyColour = Reversed + HeadingColour;  // a help item while its command works
inline constexpr int BarColour = Reversed + TextColour;      // the bottom bar, the help line's keys

}  // namespace orblis
