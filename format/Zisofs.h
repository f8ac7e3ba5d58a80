#pragma once

// The header at the front of a zisofs file's data (a ZF entry's file, from
// xorriso's zisofs filter or mkzftree): an 8-byte magic number, the
// uncompressed size (32 bits, little-endian), the header's size in 4-byte
// words and log2 of the block size; the block pointers follow the header.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace format {

inline constexpr std::string_view ZisofsMagic = "\x37\xE4\x53\x96\xC9\xDB\xD6\x07";
inline constexpr size_t ZisofsHeaderBytes = 16;
// The block sizes zisofs knows: 32, 64 and 128 KiB.
inline constexpr uint8_t ZisofsMinBlockLog = 15;
inline constexpr uint8_t ZisofsMaxBlockLog = 17;

// The uncompressed size the header at the front of data records; nothing when
// data does not begin with a zisofs header.
std::optional<uint32_t> ZisofsHeaderSize(std::string_view data);

}  // namespace format
