#include "reader/disc/RecordedName.h"

#include <iconv.h>

#include <cstdint>

namespace kelvar {
namespace {

constexpr char32_t Replacement = 0xFFFD;
constexpr std::string_view WidePlaceholder = "\x81\xAC";
constexpr char NarrowPlaceholder = '\xFF';

// The CP932 bytes of one character, as orblis's screen takes them: ASCII and
// the half-width katakana as one byte, the yen sign as 0x5C, every other
// character through the CP932 table. Empty when CP932 has none.
std::string Cp932Of(char32_t character) {
    if (character < 0x80) return std::string(1, static_cast<char>(character));
    if (character == 0xA5) return "\x5C";
    if (character >= 0xFF61 && character <= 0xFF9F) {
        return std::string(1, static_cast<char>(character - 0xFF61 + 0xA1));
    }
    static const iconv_t converter = iconv_open("CP932", "UTF-32LE");
    if (converter == reinterpret_cast<iconv_t>(-1) || character > 0x10FFFF) return {};
    const auto value = static_cast<uint32_t>(character);
    char in[4] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF),
                  static_cast<char>(value >> 16 & 0xFF), static_cast<char>(value >> 24)};
    char out[8];
    char* inAt = in;
    char* outAt = out;
    size_t inLeft = sizeof in, outLeft = sizeof out;
    const size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (done == static_cast<size_t>(-1) || inLeft != 0) return {};
    return std::string(out, static_cast<size_t>(outAt - out));
}

// The length and value of the UTF-8 character at the start of text; a length
// of 0 when it is not a valid one.
std::pair<size_t, char32_t> NextUtf8(std::string_view text) {
    const auto lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80) return {1, lead};
    size_t length = 0;
    char32_t value = 0;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 0};
    }
    if (text.size() < length) return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {0, 0};
        value = value << 6 | (next & 0x3F);
    }
    return {length, value};
}

}  // namespace

std::optional<std::u32string> Utf8Characters(std::string_view text) {
    std::u32string characters;
    while (!text.empty()) {
        const auto [length, value] = NextUtf8(text);
        if (length == 0) return std::nullopt;
        characters += value;
        text.remove_prefix(length);
    }
    return characters;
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

std::string Utf8Of(std::u32string_view characters) {
    std::string text;
    for (const char32_t c : characters) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | c >> 18);
            text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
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

bool ShownAs(std::u32string_view characters, std::string_view shown) {
    for (const char32_t c : characters) {
        const std::string bytes = Cp932Of(c);
        if (bytes.empty()) {
            // Which of the two placeholders the screen took depends on how
            // wide the terminal draws the character; either names it.
            if (shown.starts_with(WidePlaceholder)) {
                shown.remove_prefix(WidePlaceholder.size());
            } else if (!shown.empty() && shown[0] == NarrowPlaceholder) {
                shown.remove_prefix(1);
            } else {
                return false;
            }
        } else if (shown.starts_with(bytes)) {
            shown.remove_prefix(bytes.size());
        } else if ((c == '\r' || c == '\n' || c == 0x1A) && shown.starts_with('_')) {
            shown.remove_prefix(1);
        } else {
            return false;
        }
    }
    return shown.empty();
}

bool IsUsableName(std::string_view name) {
    // "." and ".." begin with a dot too.
    return !name.empty() && !name.starts_with('.') &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace kelvar
