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
constexpr char NoCode = 0;

MappedKey Extended(char code, bool shift) { return {std::string{'\0', code}, shift}; }

// ncurses key codes by name. End stands where the PC-98 has HELP, which
// delivers nothing; the keypad keys outside the cursor block follow their
// cursor meaning when Num Lock is off.
struct NamedKey {
    std::string_view Name;
    TerminalKey Key;
    bool Shift;
};
constexpr std::array NamedKeys{
    NamedKey{"KEY_UP", TerminalKey::Up, false},
    NamedKey{"KEY_DOWN", TerminalKey::Down, false},
    NamedKey{"KEY_LEFT", TerminalKey::Left, false},
    NamedKey{"KEY_RIGHT", TerminalKey::Right, false},
    NamedKey{"KEY_SR", TerminalKey::Up, true},
    NamedKey{"KEY_SF", TerminalKey::Down, true},
    NamedKey{"KEY_SLEFT", TerminalKey::Left, true},
    NamedKey{"KEY_SRIGHT", TerminalKey::Right, true},
    NamedKey{"KEY_NPAGE", TerminalKey::PageDown, false},
    NamedKey{"KEY_PPAGE", TerminalKey::PageUp, false},
    NamedKey{"KEY_SNEXT", TerminalKey::PageDown, true},
    NamedKey{"KEY_SPREVIOUS", TerminalKey::PageUp, true},
    NamedKey{"KEY_HOME", TerminalKey::Home, false},
    NamedKey{"KEY_SHOME", TerminalKey::Home, true},
    NamedKey{"KEY_IC", TerminalKey::Insert, false},
    NamedKey{"KEY_SIC", TerminalKey::Insert, true},
    NamedKey{"KEY_DC", TerminalKey::Delete, false},
    NamedKey{"KEY_SDC", TerminalKey::Delete, true},
    NamedKey{"KEY_END", TerminalKey::End, false},
    NamedKey{"KEY_SEND", TerminalKey::End, true},
    NamedKey{"KEY_A1", TerminalKey::Home, false},
    NamedKey{"KEY_A3", TerminalKey::PageUp, false},
    NamedKey{"KEY_B2", TerminalKey::Begin, false},
    NamedKey{"KEY_C1", TerminalKey::End, false},
    NamedKey{"KEY_C3", TerminalKey::PageDown, false},
    NamedKey{"ka2", TerminalKey::Up, false},
    NamedKey{"kb1", TerminalKey::Left, false},
    NamedKey{"kb3", TerminalKey::Right, false},
    NamedKey{"kc2", TerminalKey::Down, false},
};

// ncurses key codes that stand for a character.
struct CharacterKey {
    std::string_view Name;
    char32_t Character;
    bool Shift;
};
constexpr std::array CharacterKeys{
    CharacterKey{"KEY_ENTER", U'\r', false}, CharacterKey{"KEY_BACKSPACE", 0x08, false},
    CharacterKey{"KEY_BTAB", U'\t', true},   CharacterKey{"kpADD", U'+', false},
    CharacterKey{"kpSUB", U'-', false},      CharacterKey{"kpMUL", U'*', false},
    CharacterKey{"kpDIV", U'/', false},      CharacterKey{"kpDOT", U'.', false},
    CharacterKey{"kpCMA", U',', false},      CharacterKey{"kpZRO", U'0', false},
};

// The xterm names of modified keys: the base name, then the modifier digit
// (none on the Shift forms "kUP" and "kDN").
struct ModifiedKey {
    std::string_view Base;
    TerminalKey Key;
};
constexpr std::array ModifiedKeys{
    ModifiedKey{"kUP", TerminalKey::Up},        ModifiedKey{"kDN", TerminalKey::Down},
    ModifiedKey{"kLFT", TerminalKey::Left},     ModifiedKey{"kRIT", TerminalKey::Right},
    ModifiedKey{"kNXT", TerminalKey::PageDown}, ModifiedKey{"kPRV", TerminalKey::PageUp},
    ModifiedKey{"kHOM", TerminalKey::Home},     ModifiedKey{"kEND", TerminalKey::End},
    ModifiedKey{"kIC", TerminalKey::Insert},    ModifiedKey{"kDC", TerminalKey::Delete},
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

// The code byte of a cursor or editing key; NoCode for those that deliver
// nothing.
char CodeOf(TerminalKey key) {
    switch (key) {
        case TerminalKey::Up:
            return CodeUp;
        case TerminalKey::Down:
            return CodeDown;
        case TerminalKey::Left:
            return CodeLeft;
        case TerminalKey::Right:
            return CodeRight;
        case TerminalKey::PageUp:
            return CodeRollDown;
        case TerminalKey::PageDown:
            return CodeRollUp;
        case TerminalKey::Home:
            return CodeHome;
        case TerminalKey::Insert:
            return CodeInsert;
        case TerminalKey::Delete:
            return CodeDelete;
        case TerminalKey::End:
        case TerminalKey::Begin:
            break;
    }
    return NoCode;
}

}  // namespace

KeyboardKind KeyboardKindOf(std::string_view terminalType) {
    for (std::string_view family : {"linux", "rxvt", "Eterm", "putty"}) {
        if (terminalType.starts_with(family)) return KeyboardKind::ShiftedFunctionKeys;
    }
    return KeyboardKind::Xterm;
}

MappedKey MapCharacter(char32_t character) {
    if (character == '\r' || character == '\n') return {"\r", false};
    if (character == 0x7F || character == 0x08) return {"\x08", false};
    // The control bytes of Ctrl+A to Ctrl+Z (Tab and Enter among them) and Esc.
    if (character >= 0x01 && character <= 0x1B) return {std::string(1, char(character)), false};
    if (character >= 0x20 && character <= 0x7E) return {std::string(1, char(character)), false};
    if (character < 0x80) return {};
    std::string bytes = EncodeShiftJis(character);
    // Besides the yen sign and the half-width katakana, which encode as one
    // byte, only double-byte characters are keys; CP932 maps a few other
    // characters onto ASCII bytes, which no key of that name would give.
    const bool singleByteKey = character == 0xA5 || (character >= 0xFF61 && character <= 0xFF9F);
    if (bytes.size() == 2 || (singleByteKey && bytes.size() == 1)) return {std::move(bytes), false};
    return {};
}

MappedKey MapTerminalKey(TerminalKey key, int modifiers) {
    const char code = CodeOf(key);
    if (code == NoCode) return {};
    return Extended(code, (modifiers & ModifierShift) != 0);
}

MappedKey MapFunctionKey(int number, int modifiers, KeyboardKind kind) {
    if ((modifiers & (ModifierAlt | ModifierControl | ModifierMeta)) != 0) return {};
    const bool shift = (modifiers & ModifierShift) != 0;
    if (number >= 1 && number <= 10) {
        return Extended(char((shift ? CodeShiftF1 : CodeF1) + number - 1), shift);
    }
    if (kind == KeyboardKind::ShiftedFunctionKeys && !shift && number >= 11 && number <= 20) {
        return Extended(char(CodeShiftF1 + number - 11), true);
    }
    return {};
}

MappedKey MapKeyName(std::string_view name, KeyboardKind kind) {
    for (const NamedKey& key : NamedKeys) {
        if (key.Name == name) return MapTerminalKey(key.Key, key.Shift ? ModifierShift : 0);
    }
    for (const CharacterKey& key : CharacterKeys) {
        if (key.Name != name) continue;
        MappedKey mapped = MapCharacter(key.Character);
        mapped.Shift = key.Shift;
        return mapped;
    }
    if (const int number = FunctionKeyNumber(name); number != 0) {
        if (kind == KeyboardKind::Xterm && number >= 13 && number <= 22) {
            return MapFunctionKey(number - 12, ModifierShift, kind);
        }
        return MapFunctionKey(number, 0, kind);
    }
    for (const ModifiedKey& key : ModifiedKeys) {
        if (!name.starts_with(key.Base)) continue;
        const std::string_view modifier = name.substr(key.Base.size());
        if (modifier.empty()) return MapTerminalKey(key.Key, ModifierShift);
        if (modifier.size() == 1 && modifier[0] >= '2' && modifier[0] <= '8') {
            return MapTerminalKey(key.Key, modifier[0] - '1');
        }
        return {};
    }
    return {};
}

}  // namespace orblis::platform
