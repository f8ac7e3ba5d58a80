#pragma once

// Where the fields of an ISO 9660 directory record lie, counted from its
// length byte, and the little-endian half of the both-endian numbers there.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orblis {

inline constexpr size_t RecordExtent = 2;       // the extent's first block
inline constexpr size_t RecordSize = 10;        // the data length
inline constexpr size_t RecordStamp = 18;       // the recording time, 7 bytes
inline constexpr size_t RecordFlags = 25;       // the file flags
inline constexpr size_t RecordNameLength = 32;  // the identifier's length
inline constexpr size_t RecordName = 33;        // the identifier
// The shortest record: one with an identifier of one byte (the root's).
inline constexpr size_t MinRecordBytes = 34;

inline constexpr unsigned char RecordFlagDirectory = 2;
// More records of the file follow, each with an extent of its data.
inline constexpr unsigned char RecordFlagMultiExtent = 0x80;

// The little-endian 32-bit value at bytes to bytes + 3.
inline uint32_t Le32At(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// The same at bytes[at] to bytes[at + 3], which the caller has made sure lie
// within bytes.
inline uint32_t Le32At(std::string_view bytes, size_t at) {
    return Le32At(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

}  // namespace orblis
