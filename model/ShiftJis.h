#pragma once

// Shift-JIS as the console counts it: a lead byte and the byte after it form
// one double-width character.

namespace orblis {

// Whether byte opens a double-byte character (0x81-0x9F, 0xE0-0xFC).
inline bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace orblis
