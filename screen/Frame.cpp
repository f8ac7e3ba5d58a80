#include "screen/Frame.h"

#include <string>

#include "model/Texts.h"
#include "screen/Layout.h"

namespace orblis {

namespace {

// The line-drawing characters of the frame.
constexpr char Cross = '\x8F';
constexpr char TeeDown = '\x91';
constexpr char TeeLeft = '\x92';
constexpr char TeeRight = '\x93';
constexpr char Horizontal = '\x95';
constexpr char Vertical = '\x96';
constexpr char CornerTopLeft = '\x9C';
constexpr char CornerTopRight = '\x9D';
constexpr char CornerBottomLeft = '\x9E';
constexpr char CornerBottomRight = '\x9F';

// A line-drawing character must be a write of its own: written next to another
// byte it would be read as the lead byte of a double-width character.
void Line(Console& console, char code) { console.WriteText(std::string_view(&code, 1)); }

// Horizontal lines from the cursor up to the cell before column.
void LinesUpTo(Console& console, int column) {
    while (console.CursorColumn() < column) {
        Line(console, Horizontal);
    }
}

void Write(Console& console, int colour, std::string_view text) {
    console.SetColour(colour);
    console.WriteText(text);
}

void HelpItem(Console& console, std::string_view key, std::string_view text) {
    Write(console, BarColour, key);
    Write(console, TextColour, ":");
    Write(console, FrameColour, text);
}

// The unit labels and borders of rows 3 and 5.
void TotalsRow(Console& console, int row) {
    console.SetColour(FrameColour);
    console.MoveCursor(row, 1);
    Line(console, Vertical);
    console.MoveCursor(row, TotalsBorderColumn);
    Line(console, Vertical);
    console.MoveCursor(row, TotalBytesColumn + TotalBytesWidth);
    console.WriteText(UnitBytes);
    console.MoveCursor(row, TotalCountColumn + TotalCountWidth);
    console.WriteText(UnitCount);
    Line(console, Vertical);
}

}  // namespace

void DrawFrame(Console& console) {
    console.MoveCursor(HelpRow, ReturnItemColumn);
    HelpItem(console, HelpReturnKey, HelpReturnText);
    HelpItem(console, HelpBsKey, HelpBsText);
    HelpItem(console, HelpCopyKey, HelpCopyText);
    HelpItem(console, HelpQuitKey, HelpQuitText);
    console.SetColour(HeadingColour);
    // The title ends in column 80; the line end moves from past the end to row 2.
    console.WriteLine(Title);

    console.SetColour(FrameColour);
    Line(console, CornerTopLeft);
    Line(console, Horizontal);
    Write(console, HeadingColour, HeadingVolumeLabel);
    console.SetColour(FrameColour);
    LinesUpTo(console, TotalsBorderColumn);
    Line(console, TeeDown);
    Line(console, Horizontal);
    Write(console, HeadingColour, HeadingCurrent);
    console.SetColour(FrameColour);
    LinesUpTo(console, Console::Columns);
    Line(console, CornerTopRight);

    TotalsRow(console, LabelRow);

    console.MoveCursor(LabelRow + 1, 1);
    Line(console, TeeRight);
    Line(console, Horizontal);
    Write(console, HeadingColour, HeadingPath);
    console.SetColour(FrameColour);
    LinesUpTo(console, TotalsBorderColumn);
    Line(console, Cross);
    Line(console, Horizontal);
    Write(console, HeadingColour, HeadingTag);
    console.SetColour(FrameColour);
    LinesUpTo(console, Console::Columns);
    Line(console, TeeLeft);

    TotalsRow(console, PathRow);

    console.MoveCursor(PathRow + 1, 1);
    Line(console, TeeRight);
    LinesUpTo(console, NameColumn);
    Write(console, HeadingColour, HeadingFileName);
    console.SetColour(FrameColour);
    LinesUpTo(console, SizeColumn);
    Write(console, HeadingColour, HeadingSize);
    console.SetColour(FrameColour);
    LinesUpTo(console, StampColumn);
    Write(console, HeadingColour, HeadingTimestamp);
    console.SetColour(FrameColour);
    LinesUpTo(console, Console::Columns);
    Line(console, TeeLeft);

    for (int row = FirstListRow; row <= LastListRow; ++row) {
        console.MoveCursor(row, 1);
        Line(console, Vertical);
        console.MoveCursor(row, Console::Columns);
        Line(console, Vertical);
    }

    DrawBottomBar(console);
}

void DrawBottomBar(Console& console) {
    console.SetScrollWindow(1, BarRow - 1);
    console.SetColour(FrameColour);
    console.MoveCursor(BarRow, 1);
    Line(console, CornerBottomLeft);
    Line(console, TeeLeft);
    console.MoveCursor(BarRow, Console::Columns - 1);
    Line(console, TeeRight);
    Line(console, CornerBottomRight);
    console.SetScrollWindow(1, BarRow);
    console.SetColour(BarColour);
    console.MoveCursor(BarRow, BarColumn);
    // The blanks end where the "/" in front of PageCount stands.
    console.WriteText(std::string(size_t(PageCountColumn - 1 - BarColumn), ' '));
    console.WriteText(PageBarTail);
}

void DrawBusyReturnItem(Console& console) {
    console.MoveCursor(HelpRow, ReturnItemColumn);
    Write(console, BusyColour, BusyReturn);
}

void DrawBusyBsItem(Console& console) {
    console.MoveCursor(HelpRow, BsItemColumn);
    Write(console, BusyColour, BusyBs);
}

void DrawBusyCopyItem(Console& console) {
    console.MoveCursor(HelpRow, CopyItemColumn);
    Write(console, BusyColour, BusyCopy);
}

void DrawCopyItem(Console& console) {
    console.MoveCursor(HelpRow, CopyItemColumn);
    Write(console, BarColour, HelpCopyKey);
    Write(console, TextColour, ":");
    Write(console, FrameColour, HelpCopyWord);
}

}  // namespace orblis
