#pragma once

// What the terminal draws for the cells of the console model. Every cell maps
// to a printable Unicode character of the cell's own width, so no byte of the
// model ever reaches the terminal as it stands and the columns never shift:
//
// - a single-width cell: ASCII 0x20-0x7E as itself (0x5C is a backslash), the
//   half-width katakana 0xA1-0xDF, and the PC-98 graphic characters 0x80-0x9F
//   (block elements and line drawing); any other byte (control bytes, 0xA0,
//   0xE0-0xFF) shows NarrowPlaceholder;
// - a double-width cell pair: the Shift-JIS pair through the CP932 table; a
//   pair with no character there (the PC-98's own rows 0x85 and 0x86, the
//   user-defined area, an invalid trail byte) shows WidePlaceholder; a
//   character that is one column wide on the terminal (the tag mark) is drawn
//   followed by a blank.
//
// Widths are those of glibc's UTF-8 locales, which is what ncursesw counts
// with. The first use opens the CP932 conversion; pairs are converted once
// and remembered.

#include <string>

#include "screen/Console.h"

namespace orblis::platform {

inline constexpr wchar_t NarrowPlaceholder = 0xFFFD;  // a one-column "no character"
inline constexpr wchar_t WidePlaceholder = 0x3013;    // the geta mark, two columns

struct Glyph {
    wchar_t Character = L' ';
    // A two-column slot drawn as a one-column character and a blank.
    bool Padded = false;

    bool operator==(const Glyph&) const = default;
};

// The glyph of a single-width cell holding byte.
Glyph SingleGlyph(unsigned char byte);
// The glyph of a double-width character; either it is two columns wide
// (Padded false) or it is one column wide and Padded.
Glyph DoubleGlyph(unsigned char lead, unsigned char trail);

// The columns character takes on the terminal, as glibc's UTF-8 locales
// count them (wcwidth): 1 or 2, 0 for a combining mark, -1 for one that is
// not printable.
int TerminalWidth(wchar_t character);

// One drawn unit of a row: the glyph that covers column (1 or 2 columns wide)
// and the column it starts at. A Lead cell with its Trail is one unit of
// width 2 whichever of the two columns is asked for; a Lead with no Trail
// after it, or a Trail with no Lead before it, is a one-column placeholder.
struct DrawnCell {
    int Column = 1;
    int Width = 1;
    Glyph Shape;
    uint8_t Colour = 7;
};
DrawnCell GlyphAt(const Console& console, int row, int column);

// The row as the terminal shows it, as UTF-8 text, without its trailing
// blanks.
std::string RowText(const Console& console, int row);

// Appends the UTF-8 form of character.
void AppendUtf8(std::string& out, wchar_t character);

}  // namespace orblis::platform
