#include "screen/Console.h"

#include <algorithm>
#include <stdexcept>

#include "model/ShiftJis.h"

namespace orblis {

namespace {

constexpr unsigned char FormFeed = 0x0C;

Cell BlankCell(uint8_t colour) { return Cell{' ', 0, CellPart::Single, colour}; }

}  // namespace

Console::Console() {
    for (auto& row : cells_) {
        std::fill(std::begin(row), std::end(row), BlankCell(TextColour));
    }
}

void Console::SetStepHook(std::function<void()> hook) { stepHook_ = std::move(hook); }

void Console::Step() {
    if (stepHook_) {
        stepHook_();
    }
}

void Console::MoveCursor(std::optional<int> row, std::optional<int> column) {
    Step();
    // The callers pass constants inside the screen; the clamp only keeps a
    // wrong position from reaching outside the cells.
    if (row) {
        cursorRow_ = std::clamp(*row, 1, Rows);
    }
    if (column) {
        cursorColumn_ = std::clamp(*column, 1, Columns);
    }
}

void Console::SetColour(int code) {
    Step();
    colour_ = code & 0x0F;
}

void Console::WriteText(std::string_view text) {
    Step();
    Put(text, true);
}

void Console::WriteData(std::string_view text) {
    Step();
    Put(text, false);
}

void Console::WriteLine(std::string_view text) {
    Step();
    Put(text, true);
    NewLine();
}

void Console::LineEnd() {
    Step();
    NewLine();
}

void Console::WriteNumberField(std::string_view mask, int64_t value) {
    Step();
    const size_t width = std::min(mask.find_first_not_of('#'), mask.size());
    std::string digits = std::to_string(value);
    std::string field;
    if (digits.size() > width) {
        field = "%" + digits;
    } else {
        field = std::string(width - digits.size(), ' ') + digits;
    }
    field.append(mask.substr(width));
    Put(field, true);
}

void Console::SetScrollWindow(int top, int bottom) {
    Step();
    windowTop_ = std::clamp(top, 1, Rows);
    windowBottom_ = std::clamp(bottom, windowTop_, Rows);
    cursorRow_ = windowTop_;
    cursorColumn_ = 1;
}

void Console::ClearWindow() {
    Step();
    Clear();
}

const Cell& Console::At(int row, int column) const {
    if (row < 1 || row > Rows || column < 1 || column > Columns) {
        throw std::out_of_range("console cell outside the screen");
    }
    return cells_[row - 1][column - 1];
}

std::string Console::RowBytes(int row) const {
    std::string bytes;
    for (int column = 1; column <= Columns; ++column) {
        const Cell& cell = At(row, column);
        switch (cell.Part) {
            case CellPart::Single:
                bytes.push_back(char(cell.Byte1));
                break;
            case CellPart::Lead:
                bytes.push_back(char(cell.Byte1));
                bytes.push_back(char(cell.Byte2));
                break;
            case CellPart::Trail:
                break;
        }
    }
    return bytes;
}

void Console::Put(std::string_view text, bool formFeedClears) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (formFeedClears && b == FormFeed) {
            Clear();
        } else if (IsLeadByte(b) && i + 1 < text.size()) {
            PlaceCharacter(b, static_cast<unsigned char>(text[i + 1]), true);
            ++i;
        } else {
            PlaceCharacter(b, 0, false);
        }
    }
}

void Console::PlaceCharacter(unsigned char b1, unsigned char b2, bool wide) {
    const int width = wide ? 2 : 1;
    if (cursorColumn_ + width - 1 > Columns) {
        NewLine();
    }
    const int row = cursorRow_;
    const int column = cursorColumn_;
    for (int c = column; c < column + width; ++c) {
        BreakCharacterAt(row, c);
    }
    Cell* cells = cells_[row - 1];
    const auto colour = static_cast<uint8_t>(colour_);
    if (wide) {
        cells[column - 1] = Cell{b1, b2, CellPart::Lead, colour};
        cells[column] = Cell{b1, b2, CellPart::Trail, colour};
    } else {
        cells[column - 1] = Cell{b1, 0, CellPart::Single, colour};
    }
    cursorColumn_ = column + width;
}

void Console::BreakCharacterAt(int row, int column) {
    Cell* cells = cells_[row - 1];
    const Cell& cell = cells[column - 1];
    // The half that is not overwritten stays behind as a blank in its colour,
    // so no cell is left holding half a character.
    if (cell.Part == CellPart::Lead && column < Columns) {
        cells[column] = BlankCell(cells[column].Colour);
    } else if (cell.Part == CellPart::Trail && column > 1) {
        cells[column - 2] = BlankCell(cells[column - 2].Colour);
    }
}

void Console::NewLine() {
    cursorColumn_ = 1;
    if (cursorRow_ == windowBottom_) {
        ScrollWindowUp();
    } else if (cursorRow_ < Rows) {
        // Below the window (row 25 while the window ends at 24) the cursor
        // has no row to go to and stays on the last one.
        ++cursorRow_;
    }
}

void Console::ScrollWindowUp() {
    for (int row = windowTop_; row < windowBottom_; ++row) {
        std::copy(std::begin(cells_[row]), std::end(cells_[row]), cells_[row - 1]);
    }
    BlankRow(windowBottom_);
}

void Console::BlankRow(int row) {
    std::fill(std::begin(cells_[row - 1]), std::end(cells_[row - 1]), BlankCell(TextColour));
}

void Console::Clear() {
    for (int row = windowTop_; row <= windowBottom_; ++row) {
        BlankRow(row);
    }
    cursorRow_ = windowTop_;
    cursorColumn_ = 1;
}

}  // namespace orblis
