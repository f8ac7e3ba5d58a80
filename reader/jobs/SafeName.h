#pragma once

// Names of the files the reader writes. A copy target comes from a directory
// record of the disc, byte for byte: an ISO 9660 identifier with its version
// suffix, in Shift-JIS. It becomes the name of a file in the current directory;
// the disc never chooses where that file goes.

#include <optional>
#include <string>
#include <string_view>

#include "reader/edge/Cp932.h"

namespace kelvar {

// The dump file, written under this name as it stands.
inline constexpr std::string_view DumpFileName = "orblis$.dat";

// The file name for a copy target: the version suffix (";" and digits at the
// end) and then one trailing "." dropped, Shift-JIS turned into UTF-8 where the
// whole name is valid CP932 (else the bytes are kept). Nothing when the result
// would not name a plain file of the current directory: empty, beginning with
// "." (".", "..", or a hidden file such as .bashrc), or holding "/" or a NUL
// byte.
std::optional<std::string> SafeName(std::string_view target);

// The target as a message shows it: turned into UTF-8 as SafeName does, and
// then every byte that is no printable character (a control byte, a byte that is
// no part of valid UTF-8) written as \xNN, so that a message is always UTF-8 and
// never carries raw control bytes of the disc to a terminal.
std::string MessageName(std::string_view target);  // "(empty name)" for an empty one

}  // namespace kelvar
