#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/KeyMap.h"
#include "tests/fixtures/TestNames.h"

namespace orblis::platform {

void PrintTo(const MappedKey& key, std::ostream* out) {
    *out << ::testing::PrintToString(key.Text) << (key.Shift ? " with Shift" : "");
}

namespace {

struct CharacterCase {
    const char* Label;
    char32_t Character;
    std::string Text;
};

void PrintTo(const CharacterCase& c, std::ostream* out) { *out << c.Label; }

class CharacterKeys : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(CharacterKeys, DeliverPc98KeyText) {
    const CharacterCase& c = GetParam();
    EXPECT_EQ(MapCharacter(c.Character), (MappedKey{c.Text, false})) << c.Label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CharacterKeys,
    ::testing::Values(
        CharacterCase{"carriage return", U'\r', "\r"}, CharacterCase{"line feed", U'\n', "\r"},
        CharacterCase{"delete as backspace", 0x7F, "\x08"},
        CharacterCase{"Ctrl+H as backspace", 0x08, "\x08"}, CharacterCase{"tab", U'\t', "\t"},
        CharacterCase{"escape", 0x1B, "\x1B"}, CharacterCase{"space", U' ', " "},
        CharacterCase{"lower letter", U'q', "q"}, CharacterCase{"upper letter", U'Q', "Q"},
        CharacterCase{"backslash", U'\\', "\\"}, CharacterCase{"tilde", U'~', "~"},
        CharacterCase{"Ctrl+A", 0x01, "\x01"}, CharacterCase{"Ctrl+C", 0x03, "\x03"},
        CharacterCase{"Ctrl+R", 0x12, "\x12"}, CharacterCase{"Ctrl+Z", 0x1A, "\x1A"},
        CharacterCase{"NUL has no key", 0x00, ""},
        CharacterCase{"Ctrl+backslash has no key", 0x1C, ""},
        CharacterCase{"Ctrl+underscore has no key", 0x1F, ""},
        CharacterCase{"yen sign", 0xA5, "\x5C"},
        CharacterCase{"first half-width katakana", 0xFF61, "\xA1"},
        CharacterCase{"half-width so", 0xFF7F, "\xBF"},
        CharacterCase{"half-width ta", 0xFF80, "\xC0"},
        CharacterCase{"last half-width katakana", 0xFF9F, "\xDF"},
        CharacterCase{"full-width small y", 0xFF59, "\x82\x99"},
        CharacterCase{"full-width capital Y", 0xFF39, "\x82\x78"},
        CharacterCase{"full-width small n", 0xFF4E, "\x82\x8E"},
        CharacterCase{"full-width capital N", 0xFF2E, "\x82\x6D"},
        CharacterCase{"hiragana a", 0x3042, "\x82\xA0"}, CharacterCase{"kanji", 0x6F22, "\x8A\xBF"},
        CharacterCase{"NEC special circled one", 0x2460, "\x87\x40"},
        CharacterCase{"C1 control", 0x80, ""}, CharacterCase{"e acute", 0xE9, ""},
        CharacterCase{"next to the katakana", 0xFFA0, ""}, CharacterCase{"emoji", 0x1F600, ""},
        CharacterCase{"surrogate", 0xD800, ""}, CharacterCase{"past Unicode", 0x110000, ""}),
    orblis::testing::PrintedName());

struct NameCase {
    const char* Name;
    KeyboardKind Kind;
    std::string Text;
    bool Shift;
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.Name
         << (c.Kind == KeyboardKind::ShiftedFunctionKeys ? " (shifted function keys)" : "");
}

class NamedKeys : public ::testing::TestWithParam<NameCase> {};

TEST_P(NamedKeys, DeliverPc98KeyTextAndShift) {
    const NameCase& c = GetParam();
    EXPECT_EQ(MapKeyName(c.Name, c.Kind), (MappedKey{c.Text, c.Shift})) << c.Name;
}

using std::string_literals::operator""s;
constexpr KeyboardKind X = KeyboardKind::Xterm;
constexpr KeyboardKind L = KeyboardKind::ShiftedFunctionKeys;

INSTANTIATE_TEST_SUITE_P(
    Table, NamedKeys,
    ::testing::Values(
        NameCase{"KEY_UP", X, "\0\x48"s, false}, NameCase{"KEY_DOWN", X, "\0\x50"s, false},
        NameCase{"KEY_LEFT", X, "\0\x4B"s, false}, NameCase{"KEY_RIGHT", X, "\0\x4D"s, false},
        NameCase{"KEY_SR", X, "\0\x48"s, true}, NameCase{"KEY_SF", X, "\0\x50"s, true},
        NameCase{"KEY_SLEFT", X, "\0\x4B"s, true}, NameCase{"KEY_SRIGHT", X, "\0\x4D"s, true},
        NameCase{"KEY_NPAGE", X, "\0\x51"s, false}, NameCase{"KEY_PPAGE", X, "\0\x49"s, false},
        NameCase{"KEY_SNEXT", X, "\0\x51"s, true}, NameCase{"KEY_SPREVIOUS", X, "\0\x49"s, true},
        NameCase{"KEY_HOME", X, "\0\x47"s, false}, NameCase{"KEY_SHOME", X, "\0\x47"s, true},
        NameCase{"KEY_IC", X, "\0\x52"s, false}, NameCase{"KEY_DC", X, "\0\x53"s, false},
        NameCase{"KEY_SDC", X, "\0\x53"s, true}, NameCase{"KEY_END", X, "", false},
        NameCase{"KEY_SEND", X, "", false}, NameCase{"KEY_ENTER", X, "\r", false},
        NameCase{"KEY_BACKSPACE", X, "\x08", false}, NameCase{"KEY_BTAB", X, "\t", true},
        NameCase{"KEY_A1", X, "\0\x47"s, false}, NameCase{"KEY_C3", X, "\0\x51"s, false},
        NameCase{"KEY_B2", X, "", false}, NameCase{"kpADD", X, "+", false},
        NameCase{"ka2", X, "\0\x48"s, false},
        // Function keys, with Shift as xterm and the Linux console send it.
        NameCase{"KEY_F(1)", X, "\0\x3B"s, false}, NameCase{"KEY_F(3)", X, "\0\x3D"s, false},
        NameCase{"KEY_F(10)", X, "\0\x44"s, false}, NameCase{"KEY_F(11)", X, "", false},
        NameCase{"KEY_F(12)", X, "", false}, NameCase{"KEY_F(13)", X, "\0\x54"s, true},
        NameCase{"KEY_F(22)", X, "\0\x5D"s, true}, NameCase{"KEY_F(23)", X, "", false},
        NameCase{"KEY_F(25)", X, "", false}, NameCase{"KEY_F(11)", L, "\0\x54"s, true},
        NameCase{"KEY_F(20)", L, "\0\x5D"s, true}, NameCase{"KEY_F(21)", L, "", false},
        NameCase{"KEY_F(3)", L, "\0\x3D"s, false}, NameCase{"KEY_F(0)", X, "", false},
        NameCase{"KEY_F()", X, "", false}, NameCase{"KEY_F(1x)", X, "", false},
        // xterm's modified keys: the digit less one holds Shift in bit 0.
        NameCase{"kUP", X, "\0\x48"s, true}, NameCase{"kDN", X, "\0\x50"s, true},
        NameCase{"kUP2", X, "\0\x48"s, true}, NameCase{"kUP3", X, "\0\x48"s, false},
        NameCase{"kUP5", X, "\0\x48"s, false}, NameCase{"kDN4", X, "\0\x50"s, true},
        NameCase{"kRIT6", X, "\0\x4D"s, true}, NameCase{"kLFT7", X, "\0\x4B"s, false},
        NameCase{"kHOM5", X, "\0\x47"s, false}, NameCase{"kHOM2", X, "\0\x47"s, true},
        NameCase{"kHOM8", X, "\0\x47"s, true}, NameCase{"kNXT5", X, "\0\x51"s, false},
        NameCase{"kPRV6", X, "\0\x49"s, true}, NameCase{"kDC5", X, "\0\x53"s, false},
        NameCase{"kIC3", X, "\0\x52"s, false}, NameCase{"kEND5", X, "", false},
        NameCase{"kUP9", X, "", false}, NameCase{"kUPX", X, "", false},
        NameCase{"KEY_MOUSE", X, "", false}, NameCase{"KEY_RESIZE", X, "", false},
        NameCase{"", X, "", false}),
    orblis::testing::PrintedName());

TEST(KeyboardKinds, FollowTheTerminalType) {
    for (const char* type : {"linux", "linux-16color", "rxvt", "rxvt-unicode-256color", "Eterm",
                             "putty", "putty-256color"}) {
        EXPECT_EQ(KeyboardKindOf(type), KeyboardKind::ShiftedFunctionKeys) << type;
    }
    for (const char* type : {"xterm", "xterm-256color", "vte-256color", "tmux-256color", "screen",
                             "screen.linux", "vt220", "", "dumb"}) {
        EXPECT_EQ(KeyboardKindOf(type), KeyboardKind::Xterm) << type;
    }
}

// No character may look like an extended key (0x00 first) or like anything
// but one byte or a Shift-JIS double-byte character.
TEST(CharacterKeys, EveryKeyTextIsOneByteOrADoubleByteCharacter) {
    for (char32_t c = 0; c <= 0x3FFFF; ++c) {
        const std::string text = MapCharacter(c).Text;
        if (text.size() <= 1) continue;
        ASSERT_EQ(text.size(), 2u) << std::hex << static_cast<uint32_t>(c);
        const auto lead = static_cast<unsigned char>(text[0]);
        const auto trail = static_cast<unsigned char>(text[1]);
        ASSERT_TRUE((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC))
            << std::hex << static_cast<uint32_t>(c);
        ASSERT_TRUE(trail >= 0x40 && trail <= 0xFC && trail != 0x7F)
            << std::hex << static_cast<uint32_t>(c);
    }
}

TEST(CharacterKeys, HalfWidthKatakanaAreTheirSingleBytesInOrder) {
    for (char32_t c = 0xFF61; c <= 0xFF9F; ++c) {
        EXPECT_EQ(MapCharacter(c).Text, std::string(1, static_cast<char>(c - 0xFF61 + 0xA1)));
    }
}

}  // namespace
}  // namespace orblis::platform
