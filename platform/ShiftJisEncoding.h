#pragma once

// Unicode to Shift-JIS (the CP932 table), for what reaches the program from
// the terminal's keyboard and from the standard error of child programs, both
// of which speak UTF-8.

#include <string>
#include <string_view>

namespace orblis::platform {

// The CP932 bytes of one character: ASCII and the half-width katakana
// U+FF61-U+FF9F as one byte, the yen sign as 0x5C, every other character that
// CP932 holds as its bytes. Empty when CP932 has no form for it.
std::string EncodeShiftJis(char32_t character);

// One UTF-8 character at the start of text: its length and value. The length
// is 0 when text ends inside the character (or is empty), -1 when the first
// byte begins no valid UTF-8 (overlong forms, surrogates and values past
// U+10FFFF are not).
struct Utf8Character {
    int Length;
    char32_t Character;
};
Utf8Character DecodeUtf8(std::string_view text);

// Decodes text as UTF-8 and encodes it as CP932; a malformed sequence and a
// character CP932 does not hold each become one "?".
std::string Utf8ToShiftJis(std::string_view text);

}  // namespace orblis::platform
