#include "format/Joliet.h"

#include <cstdint>

#include "format/Utf8.h"

namespace format {
namespace {

constexpr char32_t Replacement = 0xFFFD;

}  // namespace

bool IsJolietEscape(std::string_view escapes) {
    return escapes == "%/@" || escapes == "%/C" || escapes == "%/E";
}

std::u32string Utf16Characters(std::string_view bigEndian) {
    std::u32string characters;
    const auto unit = [&](size_t at) {
        return static_cast<char32_t>(static_cast<uint8_t>(bigEndian[at]) << 8 |
                                     static_cast<uint8_t>(bigEndian[at + 1]));
    };
    size_t at = 0;
    for (; at + 1 < bigEndian.size(); at += 2) {
        const char32_t first = unit(at);
        if (first >= 0xD800 && first <= 0xDBFF && at + 3 < bigEndian.size()) {
            const char32_t second = unit(at + 2);
            if (second >= 0xDC00 && second <= 0xDFFF) {
                characters += 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
                at += 2;
                continue;
            }
        }
        characters += (first >= 0xD800 && first <= 0xDFFF) ? Replacement : first;
    }
    if (at < bigEndian.size()) characters += Replacement;
    return characters;
}

std::u32string WithoutVersion(std::u32string_view text) {
    size_t digits = 0;
    while (digits < text.size() && text[text.size() - 1 - digits] >= U'0' &&
           text[text.size() - 1 - digits] <= U'9') {
        ++digits;
    }
    if (digits > 0 && digits < text.size() && text[text.size() - 1 - digits] == U';') {
        text.remove_suffix(digits + 1);
    }
    return std::u32string(text);
}

std::string JolietName(std::string_view bigEndian) {
    return Utf8Of(WithoutVersion(Utf16Characters(bigEndian)));
}

}  // namespace format
