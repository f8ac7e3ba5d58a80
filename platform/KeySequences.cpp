#include "platform/KeySequences.h"

#include <vector>

#include "platform/ShiftJisEncoding.h"

namespace orblis::platform {
namespace {

constexpr char Esc = 0x1B;
constexpr char Bell = 0x07;
// Past these lengths a sequence is no key any terminal sends: what came is
// dropped and reading starts afresh.
constexpr size_t SequenceLimit = 64;
constexpr size_t StringLimit = 4096;
// Larger parameters are no key's.
constexpr int ParameterLimit = 999;

// How far a sequence at the start of the bytes reaches, and what it names.
struct Scan {
    bool Complete = false;
    size_t Length = 0;             // the sequence's bytes, when complete
    std::optional<MappedKey> Key;  // nothing: the grammar names no key
};

Scan Incomplete() { return {}; }
Scan Sequence(size_t length, std::optional<MappedKey> key = std::nullopt) {
    return {true, length, std::move(key)};
}

bool IsParameter(char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediate(char byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsFinal(char byte) { return byte >= 0x40 && byte <= 0x7E; }

// "1;5" as {1, 5}; an empty parameter is 0. Nothing for anything but digits
// and semicolons (sub-parameters, private markers) or a number too large.
std::optional<std::vector<int>> Numbers(std::string_view text) {
    std::vector<int> numbers;
    if (text.empty()) return numbers;
    numbers.push_back(0);
    for (char byte : text) {
        if (byte == ';') {
            numbers.push_back(0);
        } else if (byte >= '0' && byte <= '9') {
            numbers.back() = numbers.back() * 10 + (byte - '0');
            if (numbers.back() > ParameterLimit) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return numbers;
}

// xterm's modifier parameter (2 Shift, 3 Alt, 5 Ctrl, up to 16 with Meta) as
// modifier bits; 0 and 1 are none.
std::optional<int> ModifiersOf(int parameter) {
    if (parameter <= 1) return 0;
    if (parameter <= 16) return parameter - 1;
    return std::nullopt;
}

// The modifiers of a key sent as ESC [ A or ESC O A: no parameter, the
// modifier alone (ESC O 5 A), or 1 and the modifier (ESC [ 1 ; 5 A).
std::optional<int> CursorModifiers(const std::vector<int>& numbers) {
    if (numbers.empty()) return 0;
    if (numbers.size() == 1) return ModifiersOf(numbers[0]);
    if (numbers.size() == 2 && numbers[0] <= 1) return ModifiersOf(numbers[1]);
    return std::nullopt;
}

// The keys named by the final byte alone, after ESC [ or ESC O.
std::optional<TerminalKey> CursorKeyOf(char final) {
    switch (final) {
        case 'A':
            return TerminalKey::Up;
        case 'B':
            return TerminalKey::Down;
        case 'C':
            return TerminalKey::Right;
        case 'D':
            return TerminalKey::Left;
        case 'H':
            return TerminalKey::Home;
        case 'F':
            return TerminalKey::End;
        case 'E':  // the keypad's 5 (xterm, VTE)
        case 'G':  // the same on the Linux console
            return TerminalKey::Begin;
        default:
            return std::nullopt;
    }
}

// rxvt's modified arrows: ESC [ a is Shift+Up, ESC O a is Ctrl+Up.
std::optional<TerminalKey> RxvtArrowOf(char final) {
    if (final < 'a' || final > 'd') return std::nullopt;
    return CursorKeyOf(static_cast<char>(final - 'a' + 'A'));
}

// The keys sent as ESC [ code ~ (VT220, rxvt, PuTTY, the Linux console):
// editing keys, or a function key number.
struct TildeKey {
    std::optional<TerminalKey> Key;
    int Function = 0;
};
std::optional<TildeKey> TildeKeyOf(int code) {
    switch (code) {
        case 1:  // Find on the VT220, Home everywhere else
        case 7:  // rxvt
            return TildeKey{TerminalKey::Home};
        case 2:
            return TildeKey{TerminalKey::Insert};
        case 3:
            return TildeKey{TerminalKey::Delete};
        case 4:  // Select on the VT220, End everywhere else
        case 8:  // rxvt
            return TildeKey{TerminalKey::End};
        case 5:
            return TildeKey{TerminalKey::PageUp};
        case 6:
            return TildeKey{TerminalKey::PageDown};
        default:
            break;
    }
    // F1 to F20 in the VT220's numbering, with its gaps (Help is F15, Do F16).
    constexpr int codes[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21,
                             23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
    for (int n = 0; n < 20; ++n) {
        if (codes[n] == code) return TildeKey{std::nullopt, n + 1};
    }
    return std::nullopt;
}

// The keypad in application mode: ESC O and these final bytes.
std::optional<MappedKey> KeypadKeyOf(char final, int modifiers) {
    constexpr std::string_view finals = "MXjklmnopqrstuvwxy";
    constexpr std::string_view characters = "\r=*+,-./0123456789";
    const size_t at = finals.find(final);
    if (at == std::string_view::npos) return std::nullopt;
    MappedKey key = MapCharacter(static_cast<unsigned char>(characters[at]));
    key.Shift = (modifiers & ModifierShift) != 0;
    return key;
}

class Grammar {
public:
    explicit Grammar(KeyboardKind kind) : kind_(kind) {}

    // The sequence at the start of bytes, which begin with ESC. Alt is added
    // to the modifiers of what it names.
    Scan Escape(std::string_view bytes, int alt = 0) const {
        if (bytes.size() < 2) return Incomplete();
        switch (bytes[1]) {
            case '[':
                return ControlSequence(bytes, alt);
            case 'O':
                return SingleShift(bytes, alt);
            case ']':  // OSC
            case 'P':  // DCS
            case 'X':  // SOS
            case '^':  // PM
            case '_':  // APC
                return String(bytes);
            case Esc:
                return Prefixed(bytes);
            default:
                break;
        }
        // Alt with a key: ESC and one character.
        const format::Utf8Character character = format::DecodeUtf8(bytes.substr(1));
        if (character.Length == 0) return Incomplete();
        return Sequence(1 + static_cast<size_t>(character.Length > 0 ? character.Length : 1));
    }

private:
    // ESC ESC: rxvt sends Alt with a key as ESC and the key's own sequence;
    // anything else is Alt+Esc.
    Scan Prefixed(std::string_view bytes) const {
        if (bytes.size() < 3) return Incomplete();
        if (bytes[2] != '[' && bytes[2] != 'O') return Sequence(2);
        Scan inner = Escape(bytes.substr(1), ModifierAlt);
        if (!inner.Complete) return inner;
        inner.Length += 1;
        return inner;
    }

    // ESC [ parameters intermediates final.
    Scan ControlSequence(std::string_view bytes, int alt) const {
        if (bytes.size() < 3) return Incomplete();
        if (bytes[2] == '[') {
            // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
            if (bytes.size() < 4) return Incomplete();
            if (bytes[3] >= 'A' && bytes[3] <= 'E') {
                return Sequence(4, MapFunctionKey(bytes[3] - 'A' + 1, alt, kind_));
            }
            return Sequence(IsFinal(bytes[3]) ? 4 : 3);
        }
        size_t at = 2;
        while (at < bytes.size() && IsParameter(bytes[at])) ++at;
        const std::string_view parameters = bytes.substr(2, at - 2);
        if (at < bytes.size() && bytes[at] == '$' && !parameters.empty()) {
            // rxvt's Shift forms end in "$" where others end in "~".
            return Sequence(at + 1, Named(parameters, '$', alt));
        }
        const size_t intermediates = at;
        while (at < bytes.size() && IsIntermediate(bytes[at])) ++at;
        if (at >= bytes.size()) {
            return at >= SequenceLimit ? Sequence(bytes.size()) : Incomplete();
        }
        // A byte that no sequence holds breaks it off; it is read afresh.
        if (!IsFinal(bytes[at])) return Sequence(at);
        if (at > intermediates) return Sequence(at + 1);
        return Sequence(at + 1, Named(parameters, bytes[at], alt));
    }

    // What ESC [ parameters final names.
    std::optional<MappedKey> Named(std::string_view parameters, char final, int alt) const {
        const std::optional<std::vector<int>> numbers = Numbers(parameters);
        if (!numbers) return std::nullopt;
        if (const std::optional<TerminalKey> key = CursorKeyOf(final)) {
            const std::optional<int> modifiers = CursorModifiers(*numbers);
            if (!modifiers) return std::nullopt;
            return MapTerminalKey(*key, *modifiers | alt);
        }
        if (final >= 'P' && final <= 'S') {
            const std::optional<int> modifiers = CursorModifiers(*numbers);
            if (!modifiers) return std::nullopt;
            return MapFunctionKey(final - 'P' + 1, *modifiers | alt, kind_);
        }
        if (final == 'Z') {  // Shift+Tab
            if (!CursorModifiers(*numbers)) return std::nullopt;
            MappedKey key = MapCharacter(U'\t');
            key.Shift = true;
            return key;
        }
        if (const std::optional<TerminalKey> key = RxvtArrowOf(final)) {
            if (!numbers->empty()) return std::nullopt;
            return MapTerminalKey(*key, ModifierShift | alt);
        }
        if (final == '~' || final == '$' || final == '^' || final == '@') {
            return Tilde(*numbers, final, alt);
        }
        return std::nullopt;
    }

    // ESC [ code ~, with xterm's modifier parameter after the code, or rxvt's
    // modified forms ending in "$" (Shift), "^" (Ctrl) or "@" (both).
    std::optional<MappedKey> Tilde(const std::vector<int>& numbers, char final, int alt) const {
        if (numbers.empty() || numbers.size() > 2) return std::nullopt;
        const std::optional<TildeKey> key = TildeKeyOf(numbers[0]);
        if (!key) return std::nullopt;
        std::optional<int> modifiers = 0;
        if (numbers.size() == 2) {
            if (final != '~') return std::nullopt;
            modifiers = ModifiersOf(numbers[1]);
            if (!modifiers) return std::nullopt;
        }
        if (final == '$') modifiers = ModifierShift;
        if (final == '^') modifiers = ModifierControl;
        if (final == '@') modifiers = ModifierControl | ModifierShift;
        if (key->Key) return MapTerminalKey(*key->Key, *modifiers | alt);
        return MapFunctionKey(key->Function, *modifiers | alt, kind_);
    }

    // ESC O final, with a modifier parameter between in older xterms.
    Scan SingleShift(std::string_view bytes, int alt) const {
        size_t at = 2;
        while (at < bytes.size() && IsParameter(bytes[at])) ++at;
        if (at >= bytes.size()) {
            return at >= SequenceLimit ? Sequence(bytes.size()) : Incomplete();
        }
        if (!IsFinal(bytes[at])) return Sequence(at);
        const char final = bytes[at];
        const std::optional<std::vector<int>> numbers = Numbers(bytes.substr(2, at - 2));
        const std::optional<int> modifiers =
            numbers ? CursorModifiers(*numbers) : std::optional<int>{};
        if (!modifiers) return Sequence(at + 1);
        const int all = *modifiers | alt;
        if (const std::optional<TerminalKey> key = CursorKeyOf(final)) {
            return Sequence(at + 1, MapTerminalKey(*key, all));
        }
        if (final >= 'P' && final <= 'S') {
            return Sequence(at + 1, MapFunctionKey(final - 'P' + 1, all, kind_));
        }
        if (const std::optional<TerminalKey> key = RxvtArrowOf(final)) {
            return Sequence(at + 1, MapTerminalKey(*key, ModifierControl | all));
        }
        return Sequence(at + 1, KeypadKeyOf(final, all));
    }

    // A control string, ended by ST (ESC \) or BEL; any other control byte
    // breaks it off.
    static Scan String(std::string_view bytes) {
        for (size_t at = 2; at < bytes.size(); ++at) {
            if (at >= StringLimit) return Sequence(at);
            const char byte = bytes[at];
            if (byte == Bell) return Sequence(at + 1);
            if (byte == Esc) {
                if (at + 1 == bytes.size()) return Incomplete();
                return Sequence(bytes[at + 1] == '\\' ? at + 2 : at);
            }
            if (static_cast<unsigned char>(byte) < 0x20) return Sequence(at);
        }
        return Incomplete();
    }

    KeyboardKind kind_;
};

}  // namespace

KeySequenceReader::KeySequenceReader(KeyboardKind kind, ListedKeys listed)
    : kind_(kind), listed_(std::move(listed)) {}

void KeySequenceReader::Feed(std::string_view bytes) { pending_.append(bytes); }

MappedKey KeySequenceReader::Take(size_t length, MappedKey key) {
    pending_.erase(0, length);
    return key;
}

std::optional<MappedKey> KeySequenceReader::Next(bool late) {
    if (pending_.empty()) return std::nullopt;
    const std::string_view bytes = pending_;
    if (bytes[0] != Esc) {
        const format::Utf8Character character = format::DecodeUtf8(bytes);
        if (character.Length > 0) return Take(character.Length, MapCharacter(character.Character));
        if (character.Length < 0) return Take(1, {});
        if (!late) return std::nullopt;
        return Take(bytes.size(), {});  // a character cut short
    }
    const Scan scan = Grammar(kind_).Escape(bytes);
    if (!scan.Complete) {
        if (!late) return std::nullopt;
        if (bytes.size() == 1) return Take(1, MapCharacter(U'\x1B'));
        return Take(bytes.size(), {});
    }
    if (scan.Key) return Take(scan.Length, *scan.Key);
    const auto listed = listed_.find(std::string(bytes.substr(0, scan.Length)));
    return Take(scan.Length, listed != listed_.end() ? listed->second : MappedKey{});
}

}  // namespace orblis::platform
