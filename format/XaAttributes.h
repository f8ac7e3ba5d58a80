#pragma once

// The attributes that a CD-ROM XA disc gives each file in its directory
// record: 14 bytes at the front of the record's system use area (before any
// SUSP entry), the owner's group and user ids and the attributes (16 bits
// each, big-endian), the signature "XA", the file number (the one the
// subheaders of the file's sectors carry) and five reserved bytes. The
// attributes say how the file's sectors are recorded: mode 2 form 1 (2048
// bytes of user data with error correction), form 2 (2324 bytes without),
// the two interleaved, or CD-DA; the low bits are the owner's, group's and
// world's read and execute permissions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace format {

inline constexpr size_t XaAttributesBytes = 14;
inline constexpr std::string_view XaSignature = "XA";

inline constexpr uint16_t XaFlagForm1 = 0x0800;
inline constexpr uint16_t XaFlagForm2 = 0x1000;
inline constexpr uint16_t XaFlagInterleaved = 0x2000;
inline constexpr uint16_t XaFlagCdda = 0x4000;
inline constexpr uint16_t XaFlagDirectory = 0x8000;

struct XaAttributes {
    uint16_t Group = 0;
    uint16_t User = 0;
    uint16_t Attributes = 0;
    uint8_t FileNumber = 0;

    // Whether the file's sectors are, in full or in part, of form 2: what a
    // drive gives such a file is its raw sectors, not 2048-byte blocks.
    bool HoldsForm2() const { return (Attributes & (XaFlagForm2 | XaFlagInterleaved)) != 0; }

    bool operator==(const XaAttributes&) const = default;
};

// The XA attributes at the front of a record's system use area (taken
// without the skip of Rock Ridge's SP entry); nothing when the area is
// shorter than them or holds no "XA" signature at bytes 6 and 7.
std::optional<XaAttributes> ReadXaAttributes(std::string_view systemUse);

// The first 16 bytes of the form a drive gives the XA attributes in, at the
// front of its RIFF CDXA file: the ids, the attributes, the signature and
// the file number as the record holds them (big-endian), then seven zero bytes.
std::string XaAttributeBytes(const XaAttributes& attributes);

}  // namespace format
