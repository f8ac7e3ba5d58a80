#pragma once

// The CP932 table (Shift-JIS with the NEC and IBM extensions) through the
// system's iconv, in both directions the reader needs: one character to its
// bytes, as orblis's screen shows names, and a name's bytes to UTF-8, as a
// copy is named.

#include <optional>
#include <string>
#include <string_view>

namespace kelvar {

// The CP932 bytes of one character, as orblis's screen takes them: ASCII and
// the half-width katakana as one byte, the yen sign as 0x5C, every other
// character through the CP932 table. Empty when CP932 has none.
std::string Cp932Of(char32_t character);

// bytes as UTF-8 when they are valid CP932 as a whole; nothing otherwise.
std::optional<std::string> ShiftJisToUtf8(std::string_view bytes);

}  // namespace kelvar
