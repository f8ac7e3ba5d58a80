#include "platform/CellGlyphs.h"

#include <iconv.h>
#include <locale.h>
#include <wchar.h>

#include <cstdint>
#include <vector>

#include "format/Utf8.h"

namespace orblis::platform {

namespace {

// The PC-98 graphic characters 0x80-0x9F.
constexpr wchar_t GraphicGlyphs[32] = {
    0x2581, 0x2582, 0x2583, 0x2584, 0x2585, 0x2586, 0x2587, 0x2588,  // 0x80 lower blocks
    0x258F, 0x258E, 0x258D, 0x258C, 0x258B, 0x258A, 0x2589,          // 0x88 left blocks
    0x253C, 0x2534, 0x252C, 0x2524, 0x251C,                          // 0x8F junctions
    0x2594, 0x2500, 0x2502, 0x2595,                                  // 0x94 lines
    0x250C, 0x2510, 0x2514, 0x2518,                                  // 0x98 corners
    0x256D, 0x256E, 0x2570, 0x256F,                                  // 0x9C round corners
};

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }
bool IsPrivateUse(wchar_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// The CP932 conversion and the pairs converted so far. A remembered entry is
// the character, with PaddedBit set for a one-column character; 0 means "not
// yet converted" (no pair converts to U+0000: control results are refused).
class PairTable {
public:
    PairTable() : entries_(65536, 0) {
        converter_ = iconv_open("WCHAR_T", "CP932");
        widths_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    }
    ~PairTable() {
        if (converter_ != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(converter_);
        }
        if (widths_ != static_cast<locale_t>(nullptr)) {
            freelocale(widths_);
        }
    }
    PairTable(const PairTable&) = delete;
    PairTable& operator=(const PairTable&) = delete;

    // wcwidth in a UTF-8 locale, whatever the locale of the process.
    int Width(wchar_t c) {
        if (widths_ == static_cast<locale_t>(nullptr)) {
            return wcwidth(c);
        }
        locale_t previous = uselocale(widths_);
        int width = wcwidth(c);
        uselocale(previous);
        return width;
    }

    Glyph Look(unsigned char lead, unsigned char trail) {
        uint32_t& entry = entries_[lead << 8 | trail];
        if (entry == 0) {
            entry = Convert(lead, trail);
        }
        return Glyph{static_cast<wchar_t>(entry & ~PaddedBit), (entry & PaddedBit) != 0};
    }

private:
    static constexpr uint32_t PaddedBit = 0x80000000u;

    uint32_t Convert(unsigned char lead, unsigned char trail) {
        wchar_t c = Decode(lead, trail);
        if (c == 0 || IsControl(c) || IsPrivateUse(c)) {
            return static_cast<uint32_t>(WidePlaceholder);
        }
        switch (Width(c)) {
            case 2:
                return static_cast<uint32_t>(c);
            case 1:
                return static_cast<uint32_t>(c) | PaddedBit;
            default:  // a combining mark or an unassigned code: nothing to see
                return static_cast<uint32_t>(WidePlaceholder);
        }
    }

    // The one character the pair stands for in CP932, or 0.
    wchar_t Decode(unsigned char lead, unsigned char trail) {
        if (converter_ == reinterpret_cast<iconv_t>(-1)) {
            return 0;
        }
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        wchar_t out[2] = {0, 0};
        char* inPtr = in;
        size_t inLeft = sizeof in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        size_t done = iconv(converter_, &inPtr, &inLeft, &outPtr, &outLeft);
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        // Both bytes must make exactly one character; a lead byte followed by
        // a byte that cannot trail it converts to something else or fails.
        if (done == static_cast<size_t>(-1) || inLeft != 0 ||
            outLeft != sizeof out - sizeof(wchar_t)) {
            return 0;
        }
        return out[0];
    }

    std::vector<uint32_t> entries_;
    iconv_t converter_;
    locale_t widths_;
};

PairTable& Pairs() {
    static PairTable table;
    return table;
}

}  // namespace

Glyph SingleGlyph(unsigned char byte) {
    if (byte >= 0x20 && byte <= 0x7E) {
        return Glyph{static_cast<wchar_t>(byte), false};
    }
    if (byte >= 0xA1 && byte <= 0xDF) {
        return Glyph{static_cast<wchar_t>(0xFF61 + (byte - 0xA1)), false};
    }
    if (byte >= 0x80 && byte <= 0x9F) {
        return Glyph{GraphicGlyphs[byte - 0x80], false};
    }
    return Glyph{NarrowPlaceholder, false};
}

Glyph DoubleGlyph(unsigned char lead, unsigned char trail) { return Pairs().Look(lead, trail); }

int TerminalWidth(wchar_t character) { return Pairs().Width(character); }

DrawnCell GlyphAt(const Console& console, int row, int column) {
    const Cell& cell = console.At(row, column);
    switch (cell.Part) {
        case CellPart::Single:
            return DrawnCell{column, 1, SingleGlyph(cell.Byte1), cell.Colour};
        case CellPart::Lead:
            if (column < Console::Columns && console.At(row, column + 1).Part == CellPart::Trail) {
                return DrawnCell{column, 2, DoubleGlyph(cell.Byte1, cell.Byte2), cell.Colour};
            }
            break;
        case CellPart::Trail:
            if (column > 1) {
                const Cell& lead = console.At(row, column - 1);
                if (lead.Part == CellPart::Lead) {
                    return DrawnCell{column - 1, 2, DoubleGlyph(lead.Byte1, lead.Byte2),
                                     lead.Colour};
                }
            }
            break;
    }
    return DrawnCell{column, 1, Glyph{NarrowPlaceholder, false}, cell.Colour};
}

std::string RowText(const Console& console, int row) {
    std::string text;
    size_t kept = 0;  // length of text up to its last non-blank character
    for (int column = 1; column <= Console::Columns;) {
        DrawnCell drawn = GlyphAt(console, row, column);
        AppendUtf8(text, drawn.Shape.Character);
        if (drawn.Shape.Character != L' ') {
            kept = text.size();
        }
        if (drawn.Shape.Padded) {
            text += ' ';
        }
        column = drawn.Column + drawn.Width;
    }
    text.resize(kept);
    return text;
}

void AppendUtf8(std::string& out, wchar_t character) {
    auto c = static_cast<char32_t>(character);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = static_cast<char32_t>(NarrowPlaceholder);
    format::AppendUtf8(out, c);
}

}  // namespace orblis::platform
