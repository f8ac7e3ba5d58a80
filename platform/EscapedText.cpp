#include "platform/EscapedText.h"

#include "platform/ShiftJisEncoding.h"

namespace orblis::platform {

std::string EscapedText(std::string_view text) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string shown;
    size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Character decoded = DecodeUtf8(text.substr(pos));
        const char32_t c = decoded.Character;
        if (decoded.Length > 0 && c >= 0x20 && !(c >= 0x7F && c < 0xA0)) {
            shown.append(text.substr(pos, size_t(decoded.Length)));
            pos += size_t(decoded.Length);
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
