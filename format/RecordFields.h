#pragma once

// Where the fields of an ISO 9660 directory record lie, counted from its
// length byte, the record's flag bits, where the fields of a volume
// descriptor lie, and the both-endian numbers there (of which the
// little-endian half is read).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace format {

inline constexpr size_t RecordExtent = 2;       // the extent's first block
inline constexpr size_t RecordSize = 10;        // the data length
inline constexpr size_t RecordStamp = 18;       // the recording time, 7 bytes
inline constexpr size_t RecordFlags = 25;       // the file flags
inline constexpr size_t RecordNameLength = 32;  // the identifier's length
inline constexpr size_t RecordName = 33;        // the identifier
// The shortest record: one with an identifier of one byte (the root's).
inline constexpr size_t MinRecordBytes = 34;

inline constexpr uint8_t RecordFlagDirectory = 2;
// More records of the file follow, each with an extent of its data.
inline constexpr uint8_t RecordFlagMultiExtent = 0x80;

// A volume descriptor: its type byte, "CD001", the escape sequences of a
// supplementary descriptor and the root directory's record.
inline constexpr size_t DescriptorType = 0;
inline constexpr size_t DescriptorId = 1;
inline constexpr size_t DescriptorEscapes = 88;
inline constexpr size_t DescriptorRoot = 156;
inline constexpr uint8_t PrimaryDescriptor = 1;
inline constexpr uint8_t SupplementaryDescriptor = 2;
inline constexpr uint8_t SetTerminator = 255;

// The little-endian 16-bit and 32-bit values at bytes.
inline uint16_t Le16At(const unsigned char* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
inline uint32_t Le32At(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// The same at bytes[at] on, which the caller has made sure lie within bytes.
inline uint16_t Le16At(std::string_view bytes, size_t at) {
    return Le16At(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}
inline uint32_t Le32At(std::string_view bytes, size_t at) {
    return Le32At(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

}  // namespace format
