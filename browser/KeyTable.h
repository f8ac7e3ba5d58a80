#pragma once

// The KeyTable: which handler each key text runs. Two tables of bindings, one
// for single-byte key texts and one for the code bytes of extended keys (0x00
// and a code byte), each searched in its order; the first binding whose bytes
// hold the key's byte wins. The same byte means different things in the two
// tables: 0x51 is "Q" alone and roll up after 0x00, 0x3D is "=" alone and
// function key 3 after 0x00.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/Program.h"

namespace orblis {

using KeyHandler = void (*)(Program&);

struct KeyBinding {
    std::string_view KeyBytes;  // any of these bytes selects the binding
    KeyHandler Handler;
    // The handler works on the entry under the cursor or on the listing's
    // entries: on an empty listing the key does nothing.
    bool NeedsEntry;
    // For the key list of orblis --help: the keys as they are pressed on a
    // terminal (empty where only a kana-mode keyboard sends the bytes, whose
    // katakana the help speaks of as a whole), and what they do.
    std::string_view Keys;
    std::string_view Does;
};

std::span<const KeyBinding> SingleByteKeys();
std::span<const KeyBinding> ExtendedKeys();

// One line of the key list: the Keys of the bindings that do the same, joined
// by ", ", and what they do.
struct KeyHelpLine {
    std::string Keys;
    std::string_view Does;
};
// The key list, generated from the two tables: a line for each Does text, in
// the order of its first binding, the extended keys (the cursor keys) first.
std::vector<KeyHelpLine> KeyHelpLines();

// The binding a whole key text selects, or nullptr: an empty text, a
// double-byte character and a byte or code byte in no binding select nothing.
const KeyBinding* FindKeyBinding(std::string_view keyText);

}  // namespace orblis
