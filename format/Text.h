#pragma once

// Small helpers over ASCII text, as sheets, descriptors and names use it.

#include <string>
#include <string_view>

namespace format {

// word with its ASCII letters in upper case; other bytes as they are.
inline std::string AsciiUpper(std::string_view word) {
    std::string upper(word);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

}  // namespace format
