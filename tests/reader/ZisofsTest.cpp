// zisofs files: decompressed whole from a real image that xorriso's zisofs
// filter made, and refused with one line, never read past their data, when
// their header, pointers or blocks are not what the ZF entry says.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include "reader/disc/Zisofs.h"
#include "reader/edge/LineError.h"
#include "tests/fixtures/TempDir.h"
#include "tests/reader/Bytes.h"
#include "tests/reader/KelvarRun.h"
#include "tests/reader/MemoryDisc.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace kelvar::testing;

std::string Le32Text(uint32_t value) {
    return {char(value & 0xFF), char(value >> 8 & 0xFF), char(value >> 16 & 0xFF),
            char(value >> 24)};
}

std::string Deflated(const std::string& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 9);
    out.resize(size);
    return out;
}

// The zisofs form of blocks of 32 KiB (an empty one a block of zeros) of a
// file of size bytes, and its block pointers.
struct Compressed {
    std::string data;
    std::vector<uint32_t> pointers;
};
Compressed Compress(const std::vector<std::string>& blocks, uint32_t size) {
    std::string streams;
    std::vector<uint32_t> pointers;
    const uint32_t first = 16 + uint32_t(blocks.size() + 1) * 4;
    for (const std::string& block : blocks) {
        pointers.push_back(first + uint32_t(streams.size()));
        if (!block.empty()) streams += Deflated(block);
    }
    pointers.push_back(first + uint32_t(streams.size()));
    std::string data = "\x37\xE4\x53\x96\xC9\xDB\xD6\x07"s + Le32Text(size) + "\x04\x0F\0\0"s;
    for (uint32_t pointer : pointers) data += Le32Text(pointer);
    return {data + streams, pointers};
}

// Runs CopyZisofs into a file of no name; the bytes written, or the error.
std::string Inflate(const std::string& data, ZisofsEntry entry, uint64_t storedSize,
                    uint64_t* readEnd = nullptr) {
    MemoryDisc disc(std::string(4096, 'p') + data);
    const int fd = memfd_create("zisofs", 0);
    std::string result;
    try {
        CopyZisofs(disc, ZisofsFile{4096, storedSize, entry}, fd);
        struct stat status;
        fstat(fd, &status);
        result.resize(size_t(status.st_size));
        if (pread(fd, result.data(), result.size(), 0) != ssize_t(result.size())) {
            result = "error: the copy cannot be read back";
        }
    } catch (const LineError& error) {
        result = std::string("error: ") + error.what();
    }
    close(fd);
    if (readEnd) *readEnd = disc.readEnd;
    return result;
}

TEST(ZisofsTest, DamagedDataIsRefusedWithoutReadingPastIt) {
    const std::string a(32768, 'a'), b = "the last block";
    const std::vector<std::string> blocks = {a, "", b};
    const uint32_t size = 2 * 32768 + uint32_t(b.size());
    const Compressed good = Compress(blocks, size);
    const std::string& data = good.data;
    const ZisofsEntry entry{4, 15, size};

    EXPECT_EQ(Inflate(data, entry, data.size()), a + std::string(32768, '\0') + b);

    const auto with = [&](size_t at, const std::string& bytes) {
        std::string changed = data;
        changed.replace(at, bytes.size(), bytes);
        return changed;
    };
    const uint32_t end = uint32_t(data.size());
    const struct {
        std::string data;
        ZisofsEntry entry;
        uint64_t stored;
        std::string error;
    } cases[] = {
        {with(0, "\x38"), entry, end, "no zisofs header"},
        {data, {4, 15, size + 1}, end, "the header and the ZF entry differ"},
        {data, {4, 14, size}, end, "a block size of 2^14"},
        {data, {4, 18, size}, end, "a block size of 2^18"},
        {data, {3, 15, size}, end, "no header"},
        {data, entry, 30, "the block pointers run past it"},
        {with(16, Le32Text(good.pointers[1] + 1)), entry, end, "block pointer 1 is out of place"},
        {with(28, Le32Text(end + 1)), entry, end, "block pointer 3 is out of place"},
        {with(16, Le32Text(4)), entry, end, "block pointer 1 is out of place"},
        {with(good.pointers[0] + 2, "\xFF\xFF\xFF\xFF"), entry, end,
         "block 1 does not inflate to its size"},
        {with(8, Le32Text(size + 100)),
         {4, 15, size + 100},
         end,
         "block 3 does not inflate to its size"},
        {with(28, Le32Text(1 << 20)), entry, 1 << 21, "a block too long to be one"},
    };
    for (const auto& c : cases) {
        uint64_t readEnd = 0;
        EXPECT_EQ(Inflate(c.data, c.entry, c.stored, &readEnd),
                  "error: damaged zisofs data: " + c.error)
            << c.error;
        EXPECT_LE(readEnd, 4096 + std::max<uint64_t>(c.stored, 16)) << c.error;
    }
}

TEST(ZisofsTest, TheFilesOfXorrisosZisofsFilterAreCopiedAsTheyWerePutIn) {
    orblis::testing::TempDir dir;
    const fs::path tree = dir.MakeDir("tree");
    std::string text;
    for (int i = 0; text.size() < 240000; ++i) text += "line " + std::to_string(i) + "\n";
    text.resize(240000);
    WriteAll(tree / "text.txt", text);
    WriteAll(tree / "zeros.bin", std::string(300000, '\0'));
    const std::string command =
        "cd '" + dir.Path().string() +
        "' && TZ=UTC touch -d '2001-02-03 04:05:06' tree/* && TZ=UTC xorriso -outdev zf.iso "
        "-blank as_needed -map tree / -zisofs level=6 -set_filter_r --zisofs / -- -commit "
        ">/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const fs::path image = dir / "zf.iso";
    const auto bytes = ReadImageFile(image);
    const Extent textExtent = FindExtents(bytes, "TEXT.TXT").at(0);
    const Extent zerosExtent = FindExtents(bytes, "ZEROS.BIN").at(0);
    ASSERT_LT(textExtent.size, 240000) << "xorriso stored the text uncompressed";

    const fs::path work = dir.MakeDir("work");
    const fs::path scratch = dir.MakeDir("scratch");
    WriteAll(work / "orblis$.tmp",
             JobLineText(textExtent.start, 240000, "text.txt") +
                 JobLineText(zerosExtent.start, 300000, "zeros.bin") +
                 JobLineText(textExtent.start, textExtent.size, "TEXT.TXT;1"));
    RunOptions options;
    options.disc = image.string();
    const Outcome outcome = RunProgram(work, {KELVAR_BINARY, "orblis$.tmp"}, options, scratch);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(SameBytes(ReadAll(work / "text.txt"), text));
    EXPECT_TRUE(SameBytes(ReadAll(work / "zeros.bin"), std::string(300000, '\0')));
    // By its identifier, as without long names: the bytes as stored.
    EXPECT_TRUE(SameBytes(ReadAll(work / "TEXT.TXT"),
                          bytes(uint64_t(textExtent.start), size_t(textExtent.size))));
    struct stat status;
    ASSERT_EQ(stat((work / "zeros.bin").c_str(), &status), 0);
    EXPECT_LT(status.st_blocks * 512, 300000) << "the zero blocks were written out";
    for (const char* name : {"text.txt", "zeros.bin", "TEXT.TXT"}) {
        ASSERT_EQ(stat((work / name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mtim.tv_sec, 981173106) << name;
    }
}

}  // namespace
}  // namespace kelvar
