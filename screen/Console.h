#pragma once

// The text console as ORBLIS uses it: 25 rows by 80 columns of Shift-JIS cells,
// each with the colour code it was written in, a cursor that can stand past the
// end of a row, a scrolling window, and right-aligned number fields.
//
// This is a model in memory and knows nothing of any terminal: platform/
// mirrors it onto the real one. Rows and columns count from 1.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "screen/Layout.h"

namespace orblis {

// Which part of a character a cell holds.
enum class CellPart : uint8_t {
    Single,  // a character one cell wide
    Lead,    // the left half of a double-width character (holds both bytes)
    Trail,   // the right half of a double-width character
};

struct Cell {
    unsigned char Byte1 = ' ';  // the character's byte, or the lead byte
    unsigned char Byte2 = 0;    // the trail byte of a double-width character (Lead and Trail cells)
    CellPart Part = CellPart::Single;
    uint8_t Colour = TextColour;  // colour code 0-15

    bool operator==(const Cell&) const = default;
};

class Console {
public:
    static constexpr int Rows = 25;
    static constexpr int Columns = 80;
    static constexpr int PastEnd = Columns + 1;  // cursor column right after column 80 was written

    // A blank screen in colour 7, the cursor at row 1 column 1, the colour code 7,
    // the scrolling window rows 1 to 24.
    Console();

    // Called at the start of every operation below; the program checks its
    // forced-stop mark there. It may throw, which abandons the operation.
    void SetStepHook(std::function<void()> hook);

    // Puts the cursor at row, column; a left-out argument keeps the current one.
    void MoveCursor(std::optional<int> row, std::optional<int> column);
    // The colour code (0-15) for all later writes.
    void SetColour(int code);
    // Writes text at the cursor in the current colour. A lead byte (0x81-0x9F,
    // 0xE0-0xFC) with a further byte after it in the same text forms one
    // double-width character; every other byte is one single-width cell. A
    // character that does not fit on the row is preceded by a line end. The
    // form-feed byte 0x0C is ClearWindow.
    void WriteText(std::string_view text);
    // As WriteText, but every byte is a character cell, form feed included: for
    // texts that come from the disc, which must never act on the console.
    void WriteData(std::string_view text);
    // WriteText, then a line end.
    void WriteLine(std::string_view text);
    // A line end: column 1 of the next row, or a scroll of the window on its
    // bottom row. Below the window (row 25 while it ends at row 24) the cursor
    // goes to column 1 of its own row and nothing scrolls.
    void LineEnd();
    // mask is n "#" and optional literal characters: value right-aligned in n
    // columns, "-" when negative, "%" in front when its text is wider than n.
    void WriteNumberField(std::string_view mask, int64_t value);
    // Line ends scroll rows top to bottom; the cursor goes to column 1 of row top.
    void SetScrollWindow(int top, int bottom);
    // Blanks the rows of the scrolling window (white blanks) and puts the cursor
    // at column 1 of its top row.
    void ClearWindow();

    const Cell& At(int row, int column) const;
    int CursorRow() const { return cursorRow_; }
    int CursorColumn() const { return cursorColumn_; }  // 1-80, or PastEnd
    int Colour() const { return colour_; }
    int WindowTop() const { return windowTop_; }
    int WindowBottom() const { return windowBottom_; }

    // The bytes of a row as written (a double-width character once), for tests.
    std::string RowBytes(int row) const;

private:
    void Step();
    void Put(std::string_view text, bool formFeedClears);
    void PlaceCharacter(unsigned char b1, unsigned char b2, bool wide);
    void BreakCharacterAt(int row, int column);
    void NewLine();
    void ScrollWindowUp();
    void BlankRow(int row);
    void Clear();

    Cell cells_[Rows][Columns];
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    int colour_ = TextColour;
    int windowTop_ = 1;
    int windowBottom_ = 24;
    std::function<void()> stepHook_;
};

}  // namespace orblis
