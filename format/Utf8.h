#pragma once

// UTF-8, as the terminal speaks it and as Rock Ridge names and the names of
// some discs are recorded: decoding one character, checking a text, writing a
// character, and the characters that a terminal shows as characters.

#include <optional>
#include <string>
#include <string_view>

namespace format {

// One UTF-8 character at the start of text: its length and value. The length
// is 0 when text ends inside the character (or is empty), -1 when the first
// byte begins no valid UTF-8 (overlong forms, surrogates and values past
// U+10FFFF are not).
struct Utf8Character {
    int Length;
    char32_t Character;
};

inline Utf8Character DecodeUtf8(std::string_view text) {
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

// Whether text is valid UTF-8 as a whole.
inline bool IsUtf8(std::string_view text) {
    while (!text.empty()) {
        const Utf8Character decoded = DecodeUtf8(text);
        if (decoded.Length <= 0) return false;
        text.remove_prefix(static_cast<size_t>(decoded.Length));
    }
    return true;
}

// Appends the UTF-8 bytes of character (at most U+10FFFF) to text.
inline void AppendUtf8(std::string& text, char32_t c) {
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

// The characters of text when it is valid UTF-8 as a whole (no overlong
// form, surrogate or value past U+10FFFF), else nothing.
inline std::optional<std::u32string> Utf8Characters(std::string_view text) {
    std::u32string characters;
    while (!text.empty()) {
        const Utf8Character decoded = DecodeUtf8(text);
        if (decoded.Length <= 0) return std::nullopt;
        characters += decoded.Character;
        text.remove_prefix(static_cast<size_t>(decoded.Length));
    }
    return characters;
}

// The characters as UTF-8.
inline std::string Utf8Of(std::u32string_view characters) {
    std::string text;
    for (const char32_t c : characters) AppendUtf8(text, c);
    return text;
}

// Whether every byte of text is ASCII.
inline bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The length of the UTF-8 character that text begins with, when it is a
// well-formed one that a terminal shows as a character (no C0 or C1 control,
// no DEL); else 0.
inline size_t PrintableUtf8Length(std::string_view text) {
    const Utf8Character decoded = DecodeUtf8(text);
    const char32_t c = decoded.Character;
    if (decoded.Length <= 0 || c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
    return static_cast<size_t>(decoded.Length);
}

}  // namespace format
