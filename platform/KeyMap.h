#pragma once

// Terminal keys to PC-98 key texts. A key reaches this table as a character,
// as one of the editing, cursor or function keys with the modifiers the
// terminal reported (taken apart from its escape sequence, see
// KeySequences.h), or by the ncurses name of a sequence that the terminfo
// entry lists (keyname(): "KEY_UP", "KEY_SHOME", "KEY_F(13)", or an extended
// xterm name such as "kUP5" whose digit is the xterm modifier parameter).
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

// Which terminal sent the keys. The Linux console, rxvt and PuTTY send
// Shift+F1 to Shift+F10 as the codes of F11 to F20 (ESC [ 23 ~ to ESC [ 34 ~);
// xterm and its kin (VTE, tmux, GNU screen, the VT220) have keys of their own
// there and send Shift as a modifier parameter. In ncurses' names xterm's
// Shift+F1 to Shift+F10 are F13 to F22.
enum class KeyboardKind { Xterm, ShiftedFunctionKeys };

// The kind of keyboard of a terminal type ($TERM).
KeyboardKind KeyboardKindOf(std::string_view terminalType);

// The keys that terminals send as escape sequences, besides the function keys.
// Begin is the middle key of the keypad (5 with Num Lock off).
enum class TerminalKey {
    Up,
    Down,
    Left,
    Right,
    PageUp,
    PageDown,
    Home,
    End,
    Insert,
    Delete,
    Begin
};

// xterm's modifier bits: its modifier parameter less one.
constexpr int ModifierShift = 1;
constexpr int ModifierAlt = 2;
constexpr int ModifierControl = 4;
constexpr int ModifierMeta = 8;

// A character read from the terminal.
MappedKey MapCharacter(char32_t character);

// An editing or cursor key; modifiers other than Shift leave it as it is.
MappedKey MapTerminalKey(TerminalKey key, int modifiers);

// Function key number (1 for F1) as the terminal numbers it. F1 to F10 and
// Shift with them are PC-98 keys; with Alt, Ctrl or Meta a function key
// delivers nothing.
MappedKey MapFunctionKey(int number, int modifiers, KeyboardKind kind);

// A key code, given by its ncurses name.
MappedKey MapKeyName(std::string_view name, KeyboardKind kind = KeyboardKind::Xterm);

}  // namespace orblis::platform
