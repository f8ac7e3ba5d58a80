#pragma once

// Texts from outside (an argument, a path, the reader's line) in the lines
// orblis writes to the terminal itself, before it takes the screen or after it
// gives it back: no control byte of them ever reaches the terminal.

#include <string>
#include <string_view>

namespace orblis::platform {

// text with its printable UTF-8 characters as they stand and every other byte
// (C0 and C1 controls, DEL, bytes of no well-formed UTF-8 character) written
// as \xNN, as the reader writes its own messages; a text that is already so
// stays as it is.
std::string EscapedText(std::string_view text);

}  // namespace orblis::platform
