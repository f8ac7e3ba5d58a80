#pragma once

// The bytes a terminal sends for the keys typed, read as PC-98 key texts.
//
// Characters come as UTF-8. The keys without a character of their own come
// as escape sequences, which are taken apart by their grammar (ESC [, then
// parameter bytes, intermediate bytes and a final byte; ESC O and a final
// byte, with xterm's modifier parameter between; strings after ESC ], ESC P,
// ESC X, ESC ^ and ESC _ up to ST or BEL) and named after the forms that
// xterm, VTE, the VT220, rxvt, PuTTY, the Linux console, tmux and GNU screen
// send, whatever the terminfo entry lists: cursor and editing keys, F1 to F20
// and the keypad in application mode, each in every modifier form. The
// sequences that the terminfo entry lists are recognised besides.
//
// A complete sequence that names no PC-98 key is dropped whole, and so is ESC
// followed by one character (Alt with a key). Only an ESC that nothing
// follows within the escape delay is the Esc key; the reader does not keep
// time itself, its caller says when the delay has passed.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/KeyMap.h"

namespace orblis::platform {

class KeySequenceReader {
public:
    // A terminal's own sequences for keys (from its terminfo entry), each with
    // what it delivers; they count where the grammar names no key.
    using ListedKeys = std::unordered_map<std::string, MappedKey>;

    explicit KeySequenceReader(KeyboardKind kind = KeyboardKind::Xterm, ListedKeys listed = {});

    // Adds bytes read from the terminal.
    void Feed(std::string_view bytes);
    // Takes the next key off the bytes fed: what it delivers, an empty text for
    // a key or sequence that delivers nothing. Returns nothing when every byte
    // has been taken, or when the bytes left begin a sequence (or a character)
    // that more bytes could complete. With late set (the escape delay has
    // passed since the last byte came) such a beginning is taken as it stands:
    // a lone ESC is the Esc key, anything else is dropped.
    std::optional<MappedKey> Next(bool late);
    // Whether bytes are held that Next has not taken.
    bool Holding() const { return !pending_.empty(); }
    // Drops every byte held.
    void Clear() { pending_.clear(); }

private:
    MappedKey Take(size_t length, MappedKey key);

    KeyboardKind kind_;
    ListedKeys listed_;
    std::string pending_;  // bytes fed and not yet taken
};

}  // namespace orblis::platform
