// The input is a stream of terminal keys as the keyboard reads them: UTF-8
// characters (and any value a character read can hand over), ncurses key codes
// named through keyname() as the terminfo entry's keys are named, key names of
// any form, and raw bytes from the terminal in reads of any length, taken
// apart by the key-sequence reader with the escape delay passing at any point.
// Whatever comes in, the key text delivered must be one the program's key read
// can deliver: nothing, one byte, 0x00 and a PC-98 code byte, or a Shift-JIS
// double-byte character; and once the delay has passed the reader holds no
// byte back.

#include <curses.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <locale.h>
#include <wchar.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/KeyMap.h"
#include "platform/KeySequences.h"

namespace {

using orblis::platform::KeyboardKind;
using orblis::platform::MappedKey;

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool IsTrailByte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// The code bytes of the PC-98's special keys: F1-F10, SHIFT+F1-F10, the
// cursor keys, HOME, ROLL UP and ROLL DOWN, INS and DEL.
bool IsPc98Code(unsigned char code) {
    return (code >= 0x3B && code <= 0x44) || (code >= 0x54 && code <= 0x5D) || code == 0x47 ||
           code == 0x48 || code == 0x49 || code == 0x4B || code == 0x4D || code == 0x50 ||
           code == 0x51 || code == 0x52 || code == 0x53;
}

void CheckKeyText(const MappedKey& key) {
    const std::string& text = key.Text;
    if (text.empty()) return;
    const auto first = static_cast<unsigned char>(text[0]);
    if (text.size() == 1) {
        // A control key, ASCII, or a half-width katakana; never a lone lead
        // byte, which the program would take for half a character.
        Check((first >= 0x01 && first <= 0x7E) || (first >= 0xA1 && first <= 0xDF));
        return;
    }
    Check(text.size() == 2);
    const auto second = static_cast<unsigned char>(text[1]);
    if (first == 0x00) {
        Check(IsPc98Code(second));
    } else {
        Check(IsLeadByte(first) && IsTrailByte(second));
    }
}

KeyboardKind Kind(FuzzedDataProvider& input) {
    return input.ConsumeBool() ? KeyboardKind::ShiftedFunctionKeys : KeyboardKind::Xterm;
}

// The next character of the stream, decoded as UTF-8 as the terminal's locale
// decodes it; an invalid sequence gives its first byte, as a raw read would.
char32_t NextCharacter(FuzzedDataProvider& input) {
    const std::string bytes = input.ConsumeBytesAsString(input.ConsumeIntegralInRange(1, 4));
    if (bytes.empty()) return 0;
    mbstate_t state{};
    wchar_t character = 0;
    const size_t used = mbrtowc(&character, bytes.data(), bytes.size(), &state);
    if (used == size_t(-1) || used == size_t(-2)) {
        return static_cast<unsigned char>(bytes[0]);
    }
    return static_cast<char32_t>(character);
}

// xterm's names of modified keys and the function key form, to be completed
// with any suffix.
constexpr std::array<std::string_view, 11> NameStems = {
    "kUP", "kDN", "kLFT", "kRIT", "kNXT", "kPRV", "kHOM", "kEND", "kIC", "kDC", "KEY_F(",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setlocale(LC_CTYPE, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    orblis::platform::KeySequenceReader reader(Kind(input),
                                               {{"\x1B"
                                                 "A",
                                                 orblis::platform::MapKeyName("KEY_UP")}});
    auto take = [&reader](bool late) {
        while (const std::optional<MappedKey> key = reader.Next(late)) CheckKeyText(*key);
        if (late) Check(!reader.Holding());
    };
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange(0, 5)) {
            case 0:
                CheckKeyText(orblis::platform::MapCharacter(NextCharacter(input)));
                break;
            case 1:
                CheckKeyText(orblis::platform::MapCharacter(input.ConsumeIntegral<char32_t>()));
                break;
            case 2: {
                const int code = input.ConsumeIntegralInRange(KEY_MIN, KEY_MAX);
                const KeyboardKind kind = Kind(input);
                if (const char* name = keyname(code)) {
                    CheckKeyText(orblis::platform::MapKeyName(name, kind));
                }
                break;
            }
            case 3: {
                const KeyboardKind kind = Kind(input);
                const std::string name = input.ConsumeRandomLengthString(24);
                CheckKeyText(orblis::platform::MapKeyName(name, kind));
                break;
            }
            case 4: {
                const KeyboardKind kind = Kind(input);
                std::string name(
                    NameStems[input.ConsumeIntegralInRange<size_t>(0, NameStems.size() - 1)]);
                name += input.ConsumeRandomLengthString(8);
                CheckKeyText(orblis::platform::MapKeyName(name, kind));
                break;
            }
            case 5:
                reader.Feed(input.ConsumeRandomLengthString(32));
                take(input.ConsumeBool());
                break;
        }
    }
    take(true);
    return 0;
}
