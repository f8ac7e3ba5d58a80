#include "platform/EscapedText.h"

#include "platform/ShiftJisEncoding.h"

namespace orblis::platform {

std::string EscapedText(std::string_view text) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string shown;
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t character = 0;
        const size_t length = DecodeUtf8(text, pos, character);
        const bool control = character < 0x20 || (character >= 0x7F && character < 0xA0);
        if (length > 0 && !control) {
            shown.append(text.substr(pos, length));
            pos += length;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[pos]);
        shown += "\\x";
        shown += Digits[byte >> 4];
        shown += Digits[byte & 15];
        ++pos;
    }
    return shown;
}

}  // namespace orblis::platform
