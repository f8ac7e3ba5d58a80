#include "platform/ShiftJisEncoding.h"

#include <iconv.h>

#include <cstdint>

namespace orblis::platform {
namespace {

// One converter for the whole run; iconv keeps no state between calls for a
// stateless target such as CP932 once each call is complete.
iconv_t Converter() {
    static iconv_t converter = iconv_open("CP932", "UTF-32LE");
    return converter;
}

// The length of the malformed stretch at text[pos]: the lead byte and the
// continuation bytes that follow it, so that one broken character becomes one
// "?" (at most four bytes).
size_t MalformedLength(std::string_view text, size_t pos) {
    size_t length = 1;
    while (length < 4 && pos + length < text.size() &&
           (static_cast<unsigned char>(text[pos + length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

}  // namespace

Utf8Character DecodeUtf8(std::string_view text) {
    if (text.empty()) return {0, 0};
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {1, lead};
    int length = 0;
    char32_t character = 0;
    // The second byte's range rules out overlong forms, surrogates and values
    // past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {-1, 0};
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<size_t>(i) >= text.size()) return {0, 0};
        const auto next = static_cast<unsigned char>(text[i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {-1, 0};
        character = character << 6 | (next & 0x3F);
    }
    return {length, character};
}

std::string EncodeShiftJis(char32_t character) {
    if (character < 0x80) return std::string(1, static_cast<char>(character));
    if (character == 0xA5) return "\x5C";
    if (character >= 0xFF61 && character <= 0xFF9F) {
        return std::string(1, static_cast<char>(character - 0xFF61 + 0xA1));
    }
    iconv_t converter = Converter();
    if (converter == reinterpret_cast<iconv_t>(-1) || character > 0x10FFFF) return {};
    const uint32_t value = character;
    char in[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                  static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    const size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (done == static_cast<size_t>(-1) || inLeft != 0) return {};
    return std::string(out, static_cast<size_t>(outPtr - out));
}

std::string Utf8ToShiftJis(std::string_view text) {
    std::string result;
    size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Character decoded = DecodeUtf8(text.substr(pos));
        if (decoded.Length <= 0) {
            result += '?';
            pos += MalformedLength(text, pos);
            continue;
        }
        const std::string bytes = EncodeShiftJis(decoded.Character);
        result += bytes.empty() ? std::string("?") : bytes;
        pos += static_cast<size_t>(decoded.Length);
    }
    return result;
}

}  // namespace orblis::platform
