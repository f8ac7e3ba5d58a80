#pragma once

// Text of the disc or its image as kelvar's messages show it. Messages go to a
// terminal (orblis shows the first one on its screen), so they are always UTF-8
// and never carry a control byte of the image to it.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvar {

// The length of the UTF-8 character that text begins with, when it is a
// well-formed one that a terminal shows as a character (no C0 or C1 control,
// no DEL); else 0.
size_t PrintableUtf8Length(std::string_view text);

// text with its printable UTF-8 characters as they are and every other byte
// (control bytes, bytes of no UTF-8 character such as Shift-JIS, and the bytes
// of alsoEscaped) written as \xNN.
std::string EscapedText(std::string_view text, std::string_view alsoEscaped = {});

}  // namespace kelvar
