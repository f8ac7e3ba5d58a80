#include "platform/KeyMap.h"

#include <array>
#include <charconv>

#include "platform/ShiftJisEncoding.h"

namespace orblis::platform {
namespace {

// The code bytes that follow 0x00 for the PC-98's special keys.
constexpr char CodeUp = 0x48;
constexpr char CodeDown = 0x50;
constexpr char CodeLeft = 0x4B;
constexpr char CodeRight = 0x4D;
constexpr char CodeRollUp = 0x51;    // Page Down
constexpr char CodeRollDown = 0x49;  // Page Up
constexpr char CodeHome = 0x47;
constexpr char CodeInsert = 0x52;
constexpr char CodeDelete = 0x53;
constexpr char CodeF1 = 0x3B;
constexpr char CodeShiftF1 = 0x54;

// What a key delivers: an extended code (after 0x00), a plain byte, or nothing.
struct KeyMeaning {
    enum Kind { Nothing, Extended, Byte } Kind;
    char Value;
};
constexpr KeyMeaning Extended(char code) { return {KeyMeaning::Extended, code}; }
constexpr KeyMeaning Byte(char value) { return {KeyMeaning::Byte, value}; }
constexpr KeyMeaning Nothing{KeyMeaning::Nothing, 0};

MappedKey Deliver(KeyMeaning meaning, bool shift) {
    switch (meaning.Kind) {
        case KeyMeaning::Extended:
            return {std::string{'\0', meaning.Value}, shift};
        case KeyMeaning::Byte:
            return {std::string(1, meaning.Value), shift};
        case KeyMeaning::Nothing:
            break;
    }
    return {};
}

struct NamedKey {
    std::string_view Name;
    KeyMeaning Meaning;
    bool Shift;
};

// ncurses key codes by name. End stands where the PC-98 has HELP, which
// delivers nothing; the keypad keys outside the cursor block follow their
// cursor meaning when Num Lock is off.
constexpr std::array NamedKeys{
    NamedKey{"KEY_UP", Extended(CodeUp), false},
    NamedKey{"KEY_DOWN", Extended(CodeDown), false},
    NamedKey{"KEY_LEFT", Extended(CodeLeft), false},
    NamedKey{"KEY_RIGHT", Extended(CodeRight), false},
    NamedKey{"KEY_SR", Extended(CodeUp), true},
    NamedKey{"KEY_SF", Extended(CodeDown), true},
    NamedKey{"KEY_SLEFT", Extended(CodeLeft), true},
    NamedKey{"KEY_SRIGHT", Extended(CodeRight), true},
    NamedKey{"KEY_NPAGE", Extended(CodeRollUp), false},
    NamedKey{"KEY_PPAGE", Extended(CodeRollDown), false},
    NamedKey{"KEY_SNEXT", Extended(CodeRollUp), true},
    NamedKey{"KEY_SPREVIOUS", Extended(CodeRollDown), true},
    NamedKey{"KEY_HOME", Extended(CodeHome), false},
    NamedKey{"KEY_SHOME", Extended(CodeHome), true},
    NamedKey{"KEY_IC", Extended(CodeInsert), false},
    NamedKey{"KEY_SIC", Extended(CodeInsert), true},
    NamedKey{"KEY_DC", Extended(CodeDelete), false},
    NamedKey{"KEY_SDC", Extended(CodeDelete), true},
    NamedKey{"KEY_END", Nothing, false},
    NamedKey{"KEY_SEND", Nothing, true},
    NamedKey{"KEY_ENTER", Byte(0x0D), false},
    NamedKey{"KEY_BACKSPACE", Byte(0x08), false},
    NamedKey{"KEY_BTAB", Byte(0x09), true},
    NamedKey{"KEY_A1", Extended(CodeHome), false},
    NamedKey{"KEY_A3", Extended(CodeRollDown), false},
    NamedKey{"KEY_C1", Nothing, false},
    NamedKey{"KEY_C3", Extended(CodeRollUp), false},
    NamedKey{"ka2", Extended(CodeUp), false},
    NamedKey{"kb1", Extended(CodeLeft), false},
    NamedKey{"kb3", Extended(CodeRight), false},
    NamedKey{"kc2", Extended(CodeDown), false},
    NamedKey{"kpADD", Byte('+'), false},
    NamedKey{"kpSUB", Byte('-'), false},
    NamedKey{"kpMUL", Byte('*'), false},
    NamedKey{"kpDIV", Byte('/'), false},
    NamedKey{"kpDOT", Byte('.'), false},
    NamedKey{"kpCMA", Byte(','), false},
    NamedKey{"kpZRO", Byte('0'), false},
};

// The xterm names of modified keys: the base name, then the modifier digit
// (none on the Shift forms "kUP" and "kDN").
struct ModifiedKey {
    std::string_view Base;
    KeyMeaning Meaning;
};
constexpr std::array ModifiedKeys{
    ModifiedKey{"kUP", Extended(CodeUp)},      ModifiedKey{"kDN", Extended(CodeDown)},
    ModifiedKey{"kLFT", Extended(CodeLeft)},   ModifiedKey{"kRIT", Extended(CodeRight)},
    ModifiedKey{"kNXT", Extended(CodeRollUp)}, ModifiedKey{"kPRV", Extended(CodeRollDown)},
    ModifiedKey{"kHOM", Extended(CodeHome)},   ModifiedKey{"kEND", Nothing},
    ModifiedKey{"kIC", Extended(CodeInsert)},  ModifiedKey{"kDC", Extended(CodeDelete)},
};

// "KEY_F(n)": the function key number n, or 0.
int FunctionKeyNumber(std::string_view name) {
    constexpr std::string_view prefix = "KEY_F(";
    if (!name.starts_with(prefix) || !name.ends_with(")")) return 0;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 1);
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return 0;
    return number;
}

MappedKey MapFunctionKey(int number, KeyboardKind kind) {
    if (number >= 1 && number <= 10) return Deliver(Extended(CodeF1 + number - 1), false);
    const int firstShifted = kind == KeyboardKind::LinuxConsole ? 11 : 13;
    if (number >= firstShifted && number < firstShifted + 10) {
        return Deliver(Extended(CodeShiftF1 + number - firstShifted), true);
    }
    return {};
}

}  // namespace

MappedKey MapCharacter(char32_t character) {
    if (character == '\r' || character == '\n') return Deliver(Byte(0x0D), false);
    if (character == 0x7F || character == 0x08) return Deliver(Byte(0x08), false);
    // The control bytes of Ctrl+A to Ctrl+Z (Tab and Enter among them) and Esc.
    if (character >= 0x01 && character <= 0x1B) {
        return Deliver(Byte(static_cast<char>(character)), false);
    }
    if (character >= 0x20 && character <= 0x7E) {
        return Deliver(Byte(static_cast<char>(character)), false);
    }
    if (character < 0x80) return {};
    std::string bytes = EncodeShiftJis(character);
    // Besides the yen sign and the half-width katakana, which encode as one
    // byte, only double-byte characters are keys; CP932 maps a few other
    // characters onto ASCII bytes, which no key of that name would give.
    const bool singleByteKey = character == 0xA5 || (character >= 0xFF61 && character <= 0xFF9F);
    if (bytes.size() == 2 || (singleByteKey && bytes.size() == 1)) return {std::move(bytes), false};
    return {};
}

MappedKey MapKeyName(std::string_view name, KeyboardKind kind) {
    for (const NamedKey& key : NamedKeys) {
        if (key.Name == name) return Deliver(key.Meaning, key.Shift);
    }
    if (const int number = FunctionKeyNumber(name); number != 0) {
        return MapFunctionKey(number, kind);
    }
    for (const ModifiedKey& key : ModifiedKeys) {
        if (!name.starts_with(key.Base)) continue;
        const std::string_view modifier = name.substr(key.Base.size());
        if (modifier.empty()) return Deliver(key.Meaning, true);
        if (modifier.size() == 1 && modifier[0] >= '2' && modifier[0] <= '8') {
            const bool shift = ((modifier[0] - '1') & 1) != 0;
            return Deliver(key.Meaning, shift);
        }
        return {};
    }
    return {};
}

}  // namespace orblis::platform
