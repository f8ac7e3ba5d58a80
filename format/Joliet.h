#pragma once

// The names of a Joliet tree: a supplementary volume descriptor whose escape
// sequences name UCS-2 (levels 1 to 3), and identifiers recorded in UCS-2
// big-endian (UTF-16 in practice, surrogate pairs and all), often with a
// version suffix ";1" as the primary tree has.

#include <string>
#include <string_view>

namespace format {

// Whether the three bytes of a supplementary descriptor's escape sequences
// name a Joliet level: "%/@", "%/C" or "%/E".
bool IsJolietEscape(std::string_view escapes);

// The characters of a UCS-2 (UTF-16) big-endian name as Joliet records it; a
// surrogate that is not one of a pair, and a last odd byte, become U+FFFD.
std::u32string Utf16Characters(std::string_view bigEndian);

// text without a version suffix: ";" and at least one digit at its end (the
// ";" not being all there is).
std::u32string WithoutVersion(std::u32string_view text);

// A Joliet identifier as UTF-8, without its version suffix.
std::string JolietName(std::string_view bigEndian);

}  // namespace format
