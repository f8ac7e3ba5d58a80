#pragma once

// The names a directory record gives a file, and the forms in which orblis
// shows them with --long-names, which a job line then carries: the Shift-JIS
// (CP932) bytes of each character, and for a character that CP932 lacks the
// screen's placeholder, the geta mark 0x81 0xAC or the byte 0xFF. A job line
// names a record by that form; the copy is made under the exact name.

#include <optional>
#include <string>
#include <string_view>

#include "format/Joliet.h"
#include "format/Utf8.h"

namespace kelvar {

// The decoders of the names (format/Utf8.h, format/Joliet.h).
using format::Utf16Characters;
using format::Utf8Characters;
using format::Utf8Of;
using format::WithoutVersion;

// Whether shown is the form orblis shows characters in (see above). A CR, an
// LF and the byte 0x1A may also stand as "_", as the browser writes them into
// a job line.
bool ShownAs(std::u32string_view characters, std::string_view shown);

// Whether name may be a copy's name in the current directory as it stands:
// not empty, ".", "..", nor beginning with "." (a hidden file), and holding
// no "/" and no NUL byte.
bool IsUsableName(std::string_view name);

}  // namespace kelvar
