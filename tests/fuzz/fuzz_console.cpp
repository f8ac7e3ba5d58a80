// The input is a sequence of console operations with their arguments. After
// each one the console model must hold whole characters only, in colour codes
// 0-15, with the cursor on the screen; at the end every cell is mapped through
// the terminal's glyph mapping, which must never give a control character and
// must keep every unit exactly as wide as its cells.

#include <fuzzer/FuzzedDataProvider.h>
#include <locale.h>
#include <wchar.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/CellGlyphs.h"
#include "screen/Console.h"

namespace {

using orblis::Cell;
using orblis::CellPart;
using orblis::Console;

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

void CheckModel(const Console& console) {
    Check(console.CursorRow() >= 1 && console.CursorRow() <= Console::Rows);
    Check(console.CursorColumn() >= 1 && console.CursorColumn() <= Console::PastEnd);
    Check(console.Colour() >= 0 && console.Colour() <= 15);
    Check(console.WindowTop() >= 1 && console.WindowTop() <= console.WindowBottom() &&
          console.WindowBottom() <= Console::Rows);
    for (int row = 1; row <= Console::Rows; ++row) {
        for (int column = 1; column <= Console::Columns; ++column) {
            const Cell& cell = console.At(row, column);
            Check(cell.Colour <= 15);
            switch (cell.Part) {
                case CellPart::Single:
                    break;
                case CellPart::Lead: {
                    Check(IsLeadByte(cell.Byte1));
                    Check(column < Console::Columns);
                    const Cell& trail = console.At(row, column + 1);
                    Check(trail.Part == CellPart::Trail);
                    Check(trail.Byte2 == cell.Byte2);
                    break;
                }
                case CellPart::Trail:
                    Check(column > 1 && console.At(row, column - 1).Part == CellPart::Lead);
                    break;
            }
        }
    }
}

void CheckGlyphs(const Console& console) {
    for (int row = 1; row <= Console::Rows; ++row) {
        for (int column = 1; column <= Console::Columns;) {
            const orblis::platform::DrawnCell drawn =
                orblis::platform::GlyphAt(console, row, column);
            Check(drawn.Column == column);
            Check(drawn.Width == 1 || drawn.Width == 2);
            Check(column + drawn.Width - 1 <= Console::Columns);
            Check(drawn.Colour <= 15);
            const auto c = static_cast<uint32_t>(drawn.Shape.Character);
            Check(!IsControl(c) && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF));
            // In the UTF-8 locale set up front, as ncursesw counts columns.
            const int width = wcwidth(drawn.Shape.Character);
            Check(width + (drawn.Shape.Padded ? 1 : 0) == drawn.Width);
            // The unit reads the same from its second column.
            if (drawn.Width == 2) {
                Check(orblis::platform::GlyphAt(console, row, column + 1).Shape == drawn.Shape);
            }
            column += drawn.Width;
        }
        const std::string text = orblis::platform::RowText(console, row);
        for (size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            Check(byte >= 0x20 && byte != 0x7F);
            // The UTF-8 form of U+0080-U+009F.
            if (byte == 0xC2 && i + 1 < text.size()) {
                Check(static_cast<unsigned char>(text[i + 1]) >= 0xA0);
            }
        }
    }
}

// A mask of n "#" (n from 0 to 12) and some literal characters after them.
std::string NumberMask(FuzzedDataProvider& input) {
    std::string mask(input.ConsumeIntegralInRange<size_t>(0, 12), '#');
    mask += input.ConsumeRandomLengthString(4);
    return mask;
}

std::optional<int> MaybeIn(FuzzedDataProvider& input, int low, int high) {
    if (input.ConsumeBool()) return std::nullopt;
    return input.ConsumeIntegralInRange(low, high);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setlocale(LC_CTYPE, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    Console console;
    int steps = 0;
    while (input.remaining_bytes() > 0 && steps++ < 200) {
        switch (input.ConsumeIntegralInRange(0, 9)) {
            case 0: {
                std::optional<int> row = MaybeIn(input, 1, Console::Rows);
                std::optional<int> column = MaybeIn(input, 1, Console::Columns);
                console.MoveCursor(row, column);
                break;
            }
            case 1:
                console.SetColour(input.ConsumeIntegralInRange(0, 15));
                break;
            case 2:
                console.WriteText(input.ConsumeRandomLengthString(200));
                break;
            case 3:
                console.WriteData(input.ConsumeRandomLengthString(200));
                break;
            case 4:
                console.WriteLine(input.ConsumeRandomLengthString(200));
                break;
            case 5: {
                std::string mask = NumberMask(input);
                console.WriteNumberField(mask, input.ConsumeIntegral<int64_t>());
                break;
            }
            case 6: {
                const int top = input.ConsumeIntegralInRange(1, Console::Rows);
                console.SetScrollWindow(top, input.ConsumeIntegralInRange(top, Console::Rows));
                break;
            }
            case 7:
                console.ClearWindow();
                break;
            case 8:
                console.LineEnd();
                break;
            case 9:
                // A number field from the program's own masks' range of values.
                console.WriteNumberField("##########", input.ConsumeIntegral<int32_t>());
                break;
        }
        CheckModel(console);
    }
    CheckGlyphs(console);
    return 0;
}
