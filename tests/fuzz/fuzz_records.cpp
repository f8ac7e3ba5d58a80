// The input is a whole disc image, and the reader looks for the directory
// records of a few copies on it, as it does for a job file: through the
// primary tree with its Rock Ridge entries (CE areas followed) and the Joliet
// tree, and decompresses what it finds in the zisofs form. The image's last
// bytes say which copies:
//
//   last byte        the number of copies, 0 to 7 (its low three bits)
//   5 bytes each     before it, one per copy: the first block of its range
//                    (32 bits, little-endian) and the number of its name in
//                    Names
//
// Whatever the disc holds, the search ends within its limits, and a zisofs
// copy is as long as its ZF entry says or fails with a reason.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "reader/disc/RecordIndex.h"
#include "reader/disc/RecordedName.h"
#include "reader/disc/Zisofs.h"
#include "reader/images/Disc.h"
#include "tests/reader/MemoryDisc.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

const std::string Names[8] = {"readme.txt",
                              "README.TXT;1",
                              "\x93\xFA\x96\x7B\x8C\xEA.txt",
                              "ReadMe.txt",
                              "long_continued.txt",
                              "caf\xFF.txt",
                              "",
                              "in.txt"};

// Decompresses into a file of memory; checks its size when that succeeds.
void Decompress(kelvar::Disc& disc, const kelvar::ZisofsFile& file) {
    const int fd = memfd_create("zisofs", 0);
    Check(fd >= 0);
    try {
        kelvar::CopyZisofs(disc, file, fd);
        struct stat status;
        Check(fstat(fd, &status) == 0 && uint64_t(status.st_size) == file.Entry.RealSize);
    } catch (const std::exception&) {
        // Damaged data, or a disc that cannot be read there: a line's failure.
    }
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t copies = data[size - 1] & 0x07;
    if (copies * 5 + 1 > size) return 0;
    std::vector<kelvar::JobLine> lines;
    const uint8_t* trailer = data + size - 1 - copies * 5;
    for (size_t i = 0; i < copies; ++i) {
        const uint8_t* entry = trailer + i * 5;
        const uint32_t block = uint32_t(entry[0]) | uint32_t(entry[1]) << 8 |
                               uint32_t(entry[2]) << 16 | uint32_t(entry[3]) << 24;
        const std::string& name = Names[entry[4] & 0x07];
        // A zisofs file is asked for at any size; entry[4]'s high bits pick it.
        lines.push_back({1, int64_t(block) * 2048, int64_t(entry[4] >> 3) * 1000, name});
    }

    kelvar::testing::MemoryDisc disc(std::string(reinterpret_cast<const char*>(data), size));
    const kelvar::RecordIndex::Limits limits{1 << 20, 8 << 20, 4096};
    kelvar::RecordIndex index(disc, lines, limits);
    std::vector<kelvar::RecordedFile> found;
    for (const kelvar::JobLine& line : lines) found.push_back(index.Find(std::span(&line, 1)));
    // Descriptors, directories and CE areas, all within the limits.
    Check(index.DirectoriesRead() <= 2 * limits.Directories);
    Check(disc.bytesRead <= limits.TotalBytes);
    for (const kelvar::RecordedFile& file : found) {
        if (file.Name) kelvar::IsUsableName(*file.Name);
        if (file.Compressed) Decompress(disc, *file.Compressed);
    }

    // The image itself as zisofs data, with a ZF entry taken from its header.
    if (size >= 16) {
        const uint32_t real = uint32_t(data[8]) | uint32_t(data[9]) << 8 |
                              uint32_t(data[10]) << 16 | uint32_t(data[11]) << 24;
        Decompress(disc, kelvar::ZisofsFile{0, size, {data[12], data[13], real}});
    }
    return 0;
}
