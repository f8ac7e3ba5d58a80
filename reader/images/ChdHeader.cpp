/*
 * Reads the version 5 header into a ChdHeader, refusing with a DiscError what the reader does not
 * take, and holds the codec naming and the CRC. The version is checked before the other fields,
 * because their offsets are those of version 5. Refusals over an older version, a parent or a
 * Zstandard codec carry a chdman command, with its paths put together by Beside and ShellWord. The
 * hunk count is derived last, from sizes that have been checked by then.
 */
#include "reader/images/ChdHeader.h"

#include <algorithm>

#include "reader/images/ByteFields.h"
#include "reader/images/Disc.h"

namespace kelvar {
namespace {

constexpr size_t HeaderBytes = 124;
constexpr uint32_t ReadVersion = 5;
constexpr size_t Sha1Bytes = 20;
constexpr size_t ParentSha1At = 104;

// Codecs of newer writers than the chdman the reader is tested with.
constexpr std::array<uint32_t, 2> ZstdCodecs{CodecTag("cdzs"), CodecTag("zstd")};

// path as a shell word: as it stands when it holds only safe characters,
// else in single quotes.
std::string ShellWord(const std::string& path) {
    // An empty path counts as unsafe, so that it becomes a pair of quotes and still stands as a
    // word of the command.
    const bool safe = !path.empty() && path.find_first_not_of(
                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                           "0123456789._/+-,=:@%") == std::string::npos;
    if (safe) return path;
    std::string word = "'";
    // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
    // added and the word opened again: it's.chd becomes 'it'\''s.chd'.
    for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The image's path with what ends its name changed: game.chd, "-v5" to
// game-v5.chd.
std::string Beside(const std::string& image, const std::string& suffix) {
    return WithExtension(image, suffix + ".chd");
}

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        // char may be signed, and a byte such as 0xA5 would then shift to a negative index; as
        // uint8_t it gives a and 5.
        const auto byte = static_cast<uint8_t>(c);
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

[[noreturn]] void Refuse(const std::string& image, const std::string& what) {
    throw DiscError(image + ": " + what);
}

}  // namespace

ChdHeader ReadChdHeader(const ImageSource& file, const std::string& image) {
    const std::string bytes = file.ReadAt(0, HeaderBytes);
    const ByteFields fields(bytes, image, "the CHD header");
    const uint32_t version = fields.Be32(12);
    if (version != ReadVersion) {
        std::string what = "a CHD of version " + std::to_string(version) + ", which is not read";
        if (version >= 1 && version < ReadVersion) {
            what += "; make a version 5 copy with: chdman copy -i " + ShellWord(image) + " -o " +
                    ShellWord(Beside(image, "-v5"));
        }
        Refuse(image, what);
    }
    const uint32_t length = fields.Be32(8);
    if (length != HeaderBytes) {
        Refuse(image, "the CHD header gives its length as " + std::to_string(length) +
                          " bytes, not the 124 of version 5");
    }
    fields.Slice(0, HeaderBytes);

    ChdHeader header;
    header.FileBytes = file.Size();
    for (size_t i = 0; i < header.Codecs.size(); ++i) header.Codecs[i] = fields.Be32(16 + 4 * i);
    header.LogicalBytes = fields.Be64(32);
    header.MapOffset = fields.Be64(40);
    header.MetaOffset = fields.Be64(48);
    header.HunkBytes = fields.Be32(56);
    const uint32_t unitBytes = fields.Be32(60);

    // A parent is recognised by its SHA-1: a single byte other than zero is enough to refuse the
    // CHD.
    const std::string_view parent = fields.Slice(ParentSha1At, Sha1Bytes);
    if (parent.find_first_not_of('\0') != std::string_view::npos) {
        Refuse(image,
               "a CHD that holds only what differs from its parent CHD (SHA-1 " + Hex(parent) +
                   "), which is not read; make one that stands alone with: " + "chdman copy -i " +
                   ShellWord(image) + " -ip PARENT.chd -o " + ShellWord(Beside(image, "-whole")));
    }
    for (const uint32_t codec : header.Codecs) {
        if (std::find(ZstdCodecs.begin(), ZstdCodecs.end(), codec) != ZstdCodecs.end()) {
            Refuse(image, "compressed with " + CodecName(codec) +
                              " (Zstandard), which is not read; recompress it with: chdman copy "
                              "-c cdlz,cdzl,cdfl -i " +
                              ShellWord(image) + " -o " + ShellWord(Beside(image, "-cdlz")));
        }
    }
    if (unitBytes != CdFrameBytes) {
        Refuse(image, "a CHD of " + std::to_string(unitBytes) +
                          "-byte units, not of CD-ROM frames (a hard disk, DVD or LaserDisc "
                          "image), which is not read");
    }
    // Zero is ruled out first, as the size is a divisor here and below. Hunks of 8 frames, 19584
    // bytes, pass; 19585 bytes do not.
    if (header.HunkBytes == 0 || header.HunkBytes % CdFrameBytes != 0 ||
        header.HunkBytes > MaxHunkBytes) {
        Refuse(image, "the CHD header gives a hunk size of " + std::to_string(header.HunkBytes) +
                          " bytes, not a whole number of 2448-byte frames up to 1 MiB");
    }
    // With at least one frame in a hunk, this bound also keeps the count below at no more than
    // MaxChdFrames.
    if (header.LogicalBytes > MaxChdFrames * CdFrameBytes) {
        Refuse(image, "the CHD header gives " + std::to_string(header.LogicalBytes) +
                          " bytes of data, more than a CD-ROM holds");
    }
    // Rounded up, so that a last hunk filled only in part counts: 22032 bytes in hunks of 19584
    // make 2. No data make 0.
    header.HunkCount =
        static_cast<uint32_t>((header.LogicalBytes + header.HunkBytes - 1) / header.HunkBytes);
    return header;
}

// Spells the tag from its highest byte down. One byte that is not visible ASCII turns the whole
// name into hex, so 0 gives 0x00000000. Bytes from 0x80 up fail the test whether char is signed or
// not.
std::string CodecName(uint32_t tag) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>(tag >> shift);
        if (c < 0x21 || c > 0x7E) {
            static const char digits[] = "0123456789abcdef";
            std::string hex = "0x";
            for (int nibble = 28; nibble >= 0; nibble -= 4) hex += digits[(tag >> nibble) & 15];
            return hex;
        }
        name += c;
    }
    return name;
}

// A CRC with polynomial 0x1021, highest bit first and no final inversion. The caller gives the
// starting value, so data in parts can be chained by passing one part's result as the next part's
// crc.
uint16_t Crc16(const unsigned char* data, size_t size, uint16_t crc) {
    // Eight bytes a step: table k gives what a byte adds to the CRC with k
    // more bytes after it.
    static constexpr auto tables = [] {
        std::array<std::array<uint16_t, 256>, 8> made{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            unsigned value = byte << 8;
            for (int bit = 0; bit < 8; ++bit) {
                // Bits pushed above the sixteenth are not cleared here: the test looks at bit 15
                // alone, and the cast below drops them. Byte 1 ends as 0x1021.
                value = (value & 0x8000) != 0 ? value << 1 ^ 0x1021 : value << 1;
            }
            made[0][byte] = static_cast<uint16_t>(value);
        }
        for (size_t k = 1; k < made.size(); ++k) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                const uint16_t before = made[k - 1][byte];
                // Takes the entry of the table before through one more zero byte.
                made[k][byte] = static_cast<uint16_t>(before << 8 ^ made[0][before >> 8]);
            }
        }
        return made;
    }();
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const unsigned char* at = data + i;
        // The CRC so far is 16 bits wide, so it mixes into the first two bytes only. The first
        // byte has seven after it and so uses table 7, the last has none and uses table 0.
        crc = static_cast<uint16_t>(tables[7][(crc >> 8 ^ at[0]) & 0xFF] ^
                                    tables[6][(crc ^ at[1]) & 0xFF] ^ tables[5][at[2]] ^
                                    tables[4][at[3]] ^ tables[3][at[4]] ^ tables[2][at[5]] ^
                                    tables[1][at[6]] ^ tables[0][at[7]]);
    }
    // Takes the last bytes, seven at most, one at a time; sizes under 8 are done here entirely,
    // and size 0 returns crc unchanged.
    for (; i < size; ++i) {
        crc = static_cast<uint16_t>(crc << 8 ^ tables[0][(crc >> 8 ^ data[i]) & 0xFF]);
    }
    return crc;
}

}  // namespace kelvar
