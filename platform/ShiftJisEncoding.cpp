#include "platform/ShiftJisEncoding.h"

#include <iconv.h>

#include <cstdint>

#include "platform/CellGlyphs.h"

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
// placeholder (at most four bytes).
size_t MalformedLength(std::string_view text, size_t pos) {
    size_t length = 1;
    while (length < 4 && pos + length < text.size() &&
           (static_cast<unsigned char>(text[pos + length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

}  // namespace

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
        const format::Utf8Character decoded = format::DecodeUtf8(text.substr(pos));
        if (decoded.Length <= 0) {
            result += NarrowMissingCharacter;
            pos += MalformedLength(text, pos);
            continue;
        }
        const std::string bytes = EncodeShiftJis(decoded.Character);
        if (!bytes.empty()) {
            result += bytes;
        } else {
            const bool wide = TerminalWidth(static_cast<wchar_t>(decoded.Character)) == 2;
            result += wide ? WideMissingCharacter : NarrowMissingCharacter;
        }
        pos += static_cast<size_t>(decoded.Length);
    }
    return result;
}

}  // namespace orblis::platform
