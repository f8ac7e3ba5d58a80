#pragma once

// The names a directory record gives a file, and the forms in which orblis
// shows them with --long-names, which a job line then carries: the Shift-JIS
// (CP932) bytes of each character, and for a character that CP932 lacks the
// screen's placeholder, the geta mark 0x81 0xAC or the byte 0xFF. A job line
// names a record by that form; the copy is made under the exact name.

#include <optional>
#include <string>
#include <string_view>

namespace kelvar {

// The characters of text when it is valid UTF-8 as a whole (no overlong
// form, surrogate or value past U+10FFFF), else nothing.
std::optional<std::u32string> Utf8Characters(std::string_view text);

// The characters of a UCS-2 (UTF-16) big-endian name as Joliet records it; a
// surrogate that is not one of a pair, and a last odd byte, become U+FFFD.
std::u32string Utf16Characters(std::string_view bigEndian);

// The characters as UTF-8.
std::string Utf8Of(std::u32string_view characters);

// text without a version suffix: ";" and at least one digit at its end.
std::u32string WithoutVersion(std::u32string_view text);

// Whether shown is the form orblis shows characters in (see above). A CR, an
// LF and the byte 0x1A may also stand as "_", as the browser writes them into
// a job line.
bool ShownAs(std::u32string_view characters, std::string_view shown);

// Whether name may be a copy's name in the current directory as it stands:
// not empty, ".", "..", nor beginning with "." (a hidden file), and holding
// no "/" and no NUL byte.
bool IsUsableName(std::string_view name);

}  // namespace kelvar
