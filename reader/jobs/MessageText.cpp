/*
 * Turns arbitrary bytes into text fit for a message by walking them from the front. At each
 * position the decoder judges whether a displayable UTF-8 character begins there; the escaper then
 * copies that whole character or escapes a single byte.
 */
#include "reader/jobs/MessageText.h"

#include <cstdint>

namespace kelvar {

size_t PrintableUtf8Length(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A character cut off by the end of the text counts as none; the loop below would otherwise
    // read past the view.
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8; U+0080
    // to U+009F are the C1 controls, which some terminals obey.
    static constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    // E3 81 82 builds 0x3, 0xC1, then 0x3042 and returns 3; E0 80 AF builds 0x2F, below the 0x800
    // that three bytes must reach, and returns 0.
    if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return code >= 0x80 && code < 0xA0 ? 0 : length;
}

std::string EscapedText(std::string_view text, std::string_view alsoEscaped) {
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        const size_t length = PrintableUtf8Length(text);
        if (length > 0 && alsoEscaped.find(text[0]) == std::string_view::npos) {
            shown.append(text.substr(0, length));
            text.remove_prefix(length);
        } else {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
            // One byte goes at a time, so decoding resumes right behind it: E3 41 becomes \xE3 and
            // then A.
            text.remove_prefix(1);
        }
    }
    return shown;
}

}  // namespace kelvar
