/*
 * Unpacks a zisofs file from the disc block by block into a descriptor. The header and the pointer
 * table are read and checked first, since the table tells where each block's stream lies. Each
 * block is then read whole, inflated and written at its own offset, so a block of zeros can simply
 * be skipped. Data that contradicts itself or the entry ends the copy with an error, and blocks
 * written before that stay in the target.
 */
#include "reader/disc/Zisofs.h"

#include <zlib.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "format/RecordFields.h"
#include "format/Zisofs.h"
#include "reader/edge/CopyRange.h"
#include "reader/edge/LineError.h"
#include "reader/edge/TargetFile.h"

namespace kelvar {
namespace {

LineError Damaged(const std::string& what) { return LineError("damaged zisofs data: " + what); }

// count bytes of the data from offset; the caller has checked that they lie
// within its stored size.
std::string ReadData(Disc& disc, const ZisofsFile& file, uint64_t offset, size_t count) {
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
        // A read may give fewer bytes than asked for, so the next resumes where it stopped; one
        // that gives none would repeat forever.
        const size_t read = disc.Read(file.Start + offset + got, bytes.data() + got, count - got);
        if (read == 0) throw ImageEnded();
        got += read;
    }
    return bytes;
}

}  // namespace

void CopyZisofs(Disc& disc, const ZisofsFile& file, int fd, Pace& pace) {
    const ZisofsEntry& entry = file.Entry;
    // Checked before the shift below, which is undefined for a count of 64 or more.
    if (entry.BlockLog < format::ZisofsMinBlockLog || entry.BlockLog > format::ZisofsMaxBlockLog) {
        throw Damaged("a block size of 2^" + std::to_string(entry.BlockLog));
    }
    const uint64_t tableAt = uint64_t{entry.HeaderWords} * 4;
    if (tableAt < format::ZisofsHeaderBytes || file.StoredSize < format::ZisofsHeaderBytes) {
        throw Damaged("no header");
    }
    const std::string header = ReadData(disc, file, 0, format::ZisofsHeaderBytes);
    const std::optional<uint32_t> headerSize = format::ZisofsHeaderSize(header);
    if (!headerSize) throw Damaged("no zisofs header");
    if (*headerSize != entry.RealSize) throw Damaged("the header and the ZF entry differ");

    const uint64_t blockSize = uint64_t{1} << entry.BlockLog;
    // Rounded up: 70000 bytes in blocks of 32768 make 3 blocks, hence 4 pointers in 16 bytes. An
    // empty file has no block but still one pointer.
    const uint64_t blocks = (uint64_t{entry.RealSize} + blockSize - 1) / blockSize;
    const uint64_t tableBytes = (blocks + 1) * 4;
    if (tableAt + tableBytes > file.StoredSize) throw Damaged("the block pointers run past it");
    const std::string table = ReadData(disc, file, tableAt, static_cast<size_t>(tableBytes));

    const uLong longestBlock = compressBound(static_cast<uLong>(blockSize));
    std::vector<Bytef> out(blockSize);
    for (uint64_t i = 0; i < blocks; ++i) {
        const uint32_t from = format::Le32At(table, static_cast<size_t>(i * 4));
        const uint32_t to = format::Le32At(table, static_cast<size_t>(i * 4 + 4));
        // With these three checks both ends lie between the table and the end of the data, so the
        // subtraction below cannot wrap.
        if (to < from || to > file.StoredSize || from < tableAt + tableBytes) {
            throw Damaged("block pointer " + std::to_string(i + 1) + " is out of place");
        }
        // The last block may be short: of 70000 bytes, the third holds 70000 - 65536 = 4464.
        const uint64_t want = std::min(blockSize, uint64_t{entry.RealSize} - i * blockSize);
        if (to == from) {  // zeros: a hole
            pace.After(want);
            continue;
        }
        // Bounds the memory taken for one stream before it is read.
        if (to - from > longestBlock) throw Damaged("a block too long to be one");
        // The rate holds for what is read of the disc, the progress counts
        // what the copy holds.
        pace.Before(to - from);
        const std::string stream = ReadData(disc, file, from, to - from);
        uLongf made = static_cast<uLongf>(blockSize);
        const int result =
            uncompress(out.data(), &made, reinterpret_cast<const Bytef*>(stream.data()),
                       static_cast<uLong>(stream.size()));
        if (result != Z_OK || made != want) {
            throw Damaged("block " + std::to_string(i + 1) + " does not inflate to its size");
        }
        WriteAllAt(fd, reinterpret_cast<const char*>(out.data()), made, i * blockSize);
        pace.After(want);
    }
    // A hole at the end writes nothing, so only this gives the file its full length.
    SetFileSize(fd, entry.RealSize);
}

}  // namespace kelvar
