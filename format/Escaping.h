#pragma once

// Text from outside (a disc, an image, a sheet, a path, an argument) in the
// lines both programs write to a terminal: no control byte of it ever reaches
// the terminal, and a text that is already printable UTF-8 stays as it is.

#include <string>
#include <string_view>

namespace format {

// The digits of the \xNN form, upper case.
inline constexpr char HexDigits[] = "0123456789ABCDEF";

// Appends "\xNN" for byte to text.
inline void AppendHexEscape(std::string& text, unsigned char byte) {
    text += "\\x";
    text += HexDigits[byte >> 4];
    text += HexDigits[byte & 15];
}

// The value of a hex digit in either case; -1 for any other character.
inline int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// text with its printable UTF-8 characters as they are and every other byte
// (C0 and C1 controls, DEL, bytes of no well-formed UTF-8 character such as
// Shift-JIS, and the bytes of alsoEscaped) written as \xNN.
std::string EscapedText(std::string_view text, std::string_view alsoEscaped = {});

}  // namespace format
