#pragma once

// Unicode to Shift-JIS (the CP932 table), for what reaches the program from
// the terminal's keyboard and from the standard error of child programs, both
// of which speak UTF-8.

#include <string>
#include <string_view>

#include "format/Utf8.h"
#include "model/Platform.h"

namespace orblis::platform {

// The CP932 bytes of one character: ASCII and the half-width katakana
// U+FF61-U+FF9F as one byte, the yen sign as 0x5C, every other character that
// CP932 holds as its bytes. Empty when CP932 has no form for it.
std::string EncodeShiftJis(char32_t character);

// What stands for a character that CP932 does not hold, so that the screen
// shows it with the placeholder it shows for a disc's bytes of no character
// (CellGlyphs.h): the geta mark, the wide placeholder itself, for a character
// two columns wide; for any other, a byte that is no character (0xFF, never a
// lead byte), which shows as the narrow placeholder.
inline constexpr std::string_view WideMissingCharacter = "\x81\xAC";
inline constexpr std::string_view NarrowMissingCharacter = "\xFF";

// Decodes text as UTF-8 and encodes it as CP932; a character CP932 does not
// hold becomes WideMissingCharacter or NarrowMissingCharacter by its width on
// the terminal, and a malformed sequence NarrowMissingCharacter.
std::string Utf8ToShiftJis(std::string_view text);

// The names of a disc in Shift-JIS for the screen, through Utf8ToShiftJis.
class CodePageEncoding : public TextEncoding {
public:
    Bytes ShiftJisOfUtf8(std::string_view utf8) override { return Utf8ToShiftJis(utf8); }
};

}  // namespace orblis::platform
