#pragma once

// Terminal keys to PC-98 key texts. ncurses delivers a key either as a
// character (get_wch) or as a key code, which is looked up here by its name
// (keyname(): "KEY_UP", "KEY_SHOME", "KEY_F(13)", or an extended xterm name
// such as "kUP5" whose digit is the xterm modifier: 2 Shift, 3 Alt, 4 Shift+Alt,
// 5 Ctrl, 6 Shift+Ctrl, 7 Alt+Ctrl, 8 all three).
//
// The key text is what the program's key read delivers: one byte, a Shift-JIS
// double-byte character, or 0x00 and a code byte; empty for a key that has no
// PC-98 meaning.

#include <string>
#include <string_view>

namespace orblis::platform {

struct MappedKey {
    std::string Text;    // the PC-98 key text; empty: the key delivers nothing
    bool Shift = false;  // whether the terminal reported Shift with the key

    bool operator==(const MappedKey&) const = default;
};

// Which terminal sent the key codes: the Linux virtual console sends
// Shift+F1 to Shift+F10 as F11 to F20, xterm and its kin as F13 to F22.
enum class KeyboardKind { Xterm, LinuxConsole };

// A character read from the terminal.
MappedKey MapCharacter(char32_t character);

// A key code, given by its ncurses name.
MappedKey MapKeyName(std::string_view name, KeyboardKind kind = KeyboardKind::Xterm);

}  // namespace orblis::platform
