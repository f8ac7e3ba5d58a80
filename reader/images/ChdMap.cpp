#include "reader/images/ChdMap.h"

#include <array>

#include "reader/images/ByteFields.h"
#include "reader/images/Disc.h"

namespace kelvar {
namespace {

constexpr size_t MapHeadBytes = 16;
// The kinds of entry in the compressed map past those of HunkKind: runs of
// the kind before, and repeats of the hunk or unit after the last one taken.
constexpr uint32_t RunShort = 7;
constexpr uint32_t RunLong = 8;
constexpr uint32_t SelfAgain = 9;
constexpr uint32_t SelfNext = 10;
constexpr uint32_t ParentSame = 11;  // the parent's unit at this hunk's own place
constexpr uint32_t ParentAgain = 12;
constexpr uint32_t ParentNext = 13;
constexpr unsigned KindCodes = 16;
constexpr unsigned KindMaxBits = 8;
// The most a hunk's fields take in the bit stream: a kind of 8 bits and a
// reference of 32, or a length of 24 and a CRC of 16.
constexpr uint64_t MaxBitsPerHunk = 8 + 24 + 16;

struct MapDamage {
    std::string Why;
};

// Bits most significant first; past the end they read as zeros and the
// stream counts as overrun.
class BitStream {
public:
    explicit BitStream(std::string_view bytes) : bytes_(bytes) {}

    uint32_t Peek(unsigned bits) {
        if (bits == 0) return 0;
        while (held_ < bits) {
            const uint64_t next =
                at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[static_cast<size_t>(at_)]) : 0;
            ++at_;
            buffer_ |= next << (56 - held_);
            held_ += 8;
        }
        return static_cast<uint32_t>(buffer_ >> (64 - bits));
    }

    void Skip(unsigned bits) {
        buffer_ = bits >= 64 ? 0 : buffer_ << bits;
        held_ -= bits;
    }

    uint32_t Read(unsigned bits) {
        const uint32_t value = Peek(bits);
        Skip(bits);
        return value;
    }

    bool Overrun() const { return at_ * 8 - held_ > bytes_.size() * 8; }

private:
    std::string_view bytes_;
    uint64_t at_ = 0;      // the next byte to take into the buffer
    uint64_t buffer_ = 0;  // held_ bits from its top
    unsigned held_ = 0;
};

// A canonical Huffman code of the entry kinds, decoded through a table of
// every 8-bit prefix.
class KindCode {
public:
    explicit KindCode(BitStream& bits) {
        std::array<uint8_t, KindCodes> lengths{};
        for (unsigned code = 0; code < KindCodes;) {
            unsigned length = bits.Read(4);
            unsigned repeat = 1;
            // 1 escapes: 1 again is a length of 1, anything else a length
            // repeated 3 or more times.
            if (length == 1) {
                length = bits.Read(4);
                if (length != 1) repeat = bits.Read(4) + 3;
            }
            if (repeat > KindCodes - code) throw MapDamage{"its code has too many lengths"};
            for (; repeat > 0; --repeat) lengths[code++] = static_cast<uint8_t>(length);
        }
        if (bits.Overrun()) throw MapDamage{"it is cut short"};
        Build(lengths);
    }

    uint32_t Decode(BitStream& bits) const {
        const Entry entry = table_[bits.Peek(KindMaxBits)];
        if (entry.Bits == 0) throw MapDamage{"a kind of entry has no code"};
        bits.Skip(entry.Bits);
        return entry.Kind;
    }

private:
    struct Entry {
        uint8_t Kind = 0;
        uint8_t Bits = 0;  // 0 where no code begins so
    };

    void Build(const std::array<uint8_t, KindCodes>& lengths) {
        // The first code of each length, the longest codes counting from 0.
        std::array<uint32_t, KindMaxBits + 1> first{};
        std::array<uint32_t, KindMaxBits + 1> count{};
        for (const uint8_t length : lengths) {
            if (length > KindMaxBits) throw MapDamage{"its code is longer than 8 bits"};
            ++count[length];
        }
        uint32_t start = 0;
        for (unsigned length = KindMaxBits; length > 0; --length) {
            const uint32_t next = (start + count[length]) >> 1;
            if (length != 1 && next * 2 != start + count[length]) {
                throw MapDamage{"its code lengths make no code"};
            }
            first[length] = start;
            start = next;
        }
        for (unsigned kind = 0; kind < KindCodes; ++kind) {
            const unsigned length = lengths[kind];
            if (length == 0) continue;
            const uint32_t code = first[length]++;
            const unsigned shift = KindMaxBits - length;
            const uint32_t from = code << shift;
            const uint32_t to = (code + 1) << shift;
            if (to > table_.size()) throw MapDamage{"its code lengths make no code"};
            for (uint32_t i = from; i < to; ++i) {
                table_[i] = {static_cast<uint8_t>(kind), static_cast<uint8_t>(length)};
            }
        }
    }

    std::array<Entry, 1 << KindMaxBits> table_{};
};

// Adds the entry, as the map's CRC sees it, to crc.
uint16_t AddToCrc(uint16_t crc, uint8_t kind, uint32_t length, uint64_t offset, uint16_t entryCrc) {
    const unsigned char bytes[12] = {
        kind,
        static_cast<unsigned char>(length >> 16),
        static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length),
        static_cast<unsigned char>(offset >> 40),
        static_cast<unsigned char>(offset >> 32),
        static_cast<unsigned char>(offset >> 24),
        static_cast<unsigned char>(offset >> 16),
        static_cast<unsigned char>(offset >> 8),
        static_cast<unsigned char>(offset),
        static_cast<unsigned char>(entryCrc >> 8),
        static_cast<unsigned char>(entryCrc),
    };
    return Crc16(bytes, sizeof bytes, crc);
}

std::vector<HunkEntry> ReadCompressedMap(const ImageSource& file, const ChdHeader& header,
                                         const std::string& image) {
    const std::string head = file.ReadAt(header.MapOffset, MapHeadBytes);
    if (head.size() < MapHeadBytes) throw MapDamage{"it lies past the end of the file"};
    const ByteFields fields(head, image, "the CHD's hunk map");
    const uint32_t mapBytes = fields.Be32(0);
    const uint64_t firstOffset = fields.Be64(4) >> 16;
    const uint16_t mapCrc = fields.Be16(10);
    const unsigned lengthBits = fields.U8(12);
    const unsigned selfBits = fields.U8(13);
    const unsigned parentBits = fields.U8(14);
    if (lengthBits > 24 || selfBits > 32 || parentBits > 32) {
        throw MapDamage{"its fields are wider than they can be"};
    }
    // Refused before anything is read or held for it.
    // (The head was read whole, so it lies within the file.)
    if (mapBytes > header.FileBytes - header.MapOffset - MapHeadBytes ||
        mapBytes > header.HunkCount * MaxBitsPerHunk / 8 + 64) {
        throw MapDamage{"it is longer than its hunks or the file"};
    }
    const std::string bytes = file.ReadAt(header.MapOffset + MapHeadBytes, mapBytes);
    if (bytes.size() != mapBytes) throw MapDamage{"it is cut short"};

    BitStream bits(bytes);
    const KindCode code(bits);
    // The kinds as the map codes them first, each then made one of HunkKind.
    std::vector<HunkEntry> map(header.HunkCount);
    uint32_t last = 0;
    uint32_t repeats = 0;
    for (HunkEntry& entry : map) {
        if (repeats > 0) {
            --repeats;
        } else {
            const uint32_t value = code.Decode(bits);
            if (value == RunShort) {
                repeats = 2 + code.Decode(bits);
            } else if (value == RunLong) {
                repeats = 2 + 16 + (code.Decode(bits) << 4);
                repeats += code.Decode(bits);
            } else {
                last = value;
            }
        }
        entry.Kind = static_cast<HunkKind>(last);
        if (bits.Overrun()) throw MapDamage{"it is cut short"};
    }

    uint64_t offset = firstOffset;
    uint64_t lastSelf = 0;
    uint64_t lastParent = 0;
    const uint64_t unitsPerHunk = header.HunkBytes / CdFrameBytes;
    uint16_t crc = 0xFFFF;
    for (uint32_t hunk = 0; hunk < header.HunkCount; ++hunk) {
        HunkEntry& entry = map[hunk];
        const auto kind = static_cast<uint32_t>(entry.Kind);
        switch (kind) {
            case 0:
            case 1:
            case 2:
            case 3:
            case static_cast<uint32_t>(HunkKind::Stored):
                entry.Kind = static_cast<HunkKind>(kind);
                entry.Offset = offset;
                entry.Length = kind == static_cast<uint32_t>(HunkKind::Stored)
                                   ? header.HunkBytes
                                   : bits.Read(lengthBits);
                entry.Crc = static_cast<uint16_t>(bits.Read(16));
                entry.HasCrc = true;
                offset += entry.Length;
                break;
            case static_cast<uint32_t>(HunkKind::Self):
                entry.Kind = HunkKind::Self;
                entry.Offset = lastSelf = bits.Read(selfBits);
                break;
            case static_cast<uint32_t>(HunkKind::Parent):
                entry.Kind = HunkKind::Parent;
                entry.Offset = lastParent = bits.Read(parentBits);
                break;
            case SelfNext:
            case SelfAgain:
                if (kind == SelfNext) ++lastSelf;
                entry.Kind = HunkKind::Self;
                entry.Offset = lastSelf;
                break;
            case ParentSame:
                entry.Kind = HunkKind::Parent;
                entry.Offset = lastParent = hunk * unitsPerHunk;
                break;
            case ParentNext:
            case ParentAgain:
                if (kind == ParentNext) lastParent += unitsPerHunk;
                entry.Kind = HunkKind::Parent;
                entry.Offset = lastParent;
                break;
            default:
                throw MapDamage{"hunk " + std::to_string(hunk) + " has the kind " +
                                std::to_string(kind)};
        }
        // The map's CRC sees every entry with its base kind, and a stored
        // hunk's length as the hunk size.
        crc =
            AddToCrc(crc, static_cast<uint8_t>(entry.Kind), entry.Length, entry.Offset, entry.Crc);
    }
    if (bits.Overrun()) throw MapDamage{"it is cut short"};
    if (crc != mapCrc) throw MapDamage{"CRC mismatch"};
    return map;
}

std::vector<HunkEntry> ReadUncompressedMap(const ImageSource& file, const ChdHeader& header) {
    const uint64_t bytes = uint64_t{header.HunkCount} * 4;
    if (header.MapOffset > header.FileBytes || bytes > header.FileBytes - header.MapOffset) {
        throw MapDamage{"it lies past the end of the file"};
    }
    const std::string raw = file.ReadAt(header.MapOffset, static_cast<size_t>(bytes));
    if (raw.size() != bytes) throw MapDamage{"it is cut short"};
    std::vector<HunkEntry> map(header.HunkCount);
    for (uint32_t hunk = 0; hunk < header.HunkCount; ++hunk) {
        uint32_t at = 0;
        for (size_t i = 0; i < 4; ++i) at = at << 8 | static_cast<uint8_t>(raw[hunk * 4 + i]);
        HunkEntry& entry = map[hunk];
        if (at != 0) {
            entry.Kind = HunkKind::Stored;
            entry.Offset = uint64_t{at} * header.HunkBytes;
            entry.Length = header.HunkBytes;
        }
    }
    return map;
}

}  // namespace

std::vector<HunkEntry> ReadChdMap(const ImageSource& file, const ChdHeader& header,
                                  const std::string& image) {
    try {
        return header.Compressed() ? ReadCompressedMap(file, header, image)
                                   : ReadUncompressedMap(file, header);
    } catch (const MapDamage& damage) {
        throw DiscError(image + ": the CHD's hunk map is damaged (" + damage.Why + ")");
    }
}

}  // namespace kelvar
