// The real kelvar on job files far larger than any the browser writes: a
// million lines that make one file of a million extents, as the disc records
// it, and a file of one line that never ends. The reader's memory grows by
// no more than a few bytes a line; the line that never ends is malformed.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/IsoBuilder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/reader/KelvarRun.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
namespace fx = orblis::testing;

struct Peak {
    int Status = -1;
    long MaxRssKiB = 0;  // the largest resident set of the run
    std::string Err;
};

// kelvar JOBFILE in work on the disc disc, through peak_memory.
Peak RunMeasured(const fs::path& work, const fs::path& scratch, const std::string& job,
                 const fs::path& disc) {
    const fs::path figure = scratch / "peak";
    testing::RunOptions options;
    options.disc = disc.string();
    options.timeLimit = 120;
    // What the sanitizer keeps of freed memory, to catch a later use of it,
    // is no memory of the reader's.
    setenv("PEAK_MEMORY_OUT", figure.c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=1:quarantine_size_mb=0", 1);
    const testing::Outcome outcome =
        testing::RunProgram(work, {PEAK_MEMORY_BINARY, KELVAR_BINARY, job}, options, scratch);
    Peak peak;
    peak.Status = outcome.status;
    peak.Err = outcome.err;
    peak.MaxRssKiB = std::stol('0' + fx::ReadFile(figure));
    return peak;
}

// Writes an image whose root directory (from block 20) records MANY;1 in
// extents of one block each, the multi-extent flag on all but the last;
// returns the block of the first extent.
int64_t WriteManyExtentsImage(const fs::path& path, int64_t extents) {
    constexpr size_t Block = 2048;
    const size_t perBlock = Block / fx::Record("MANY;1", 0, 2048).size();
    const uint32_t directoryBlocks = uint32_t(1 + (size_t(extents) + perBlock - 1) / perBlock);
    const uint32_t first = 20 + directoryBlocks;
    std::string directory =
        fx::SelfRecord(20, directoryBlocks * Block) + fx::ParentRecord(20, directoryBlocks * Block);
    directory.resize(Block, '\0');
    for (int64_t i = 0; i < extents; ++i) {
        const std::string record = fx::Record("MANY;1", first + uint32_t(i), 2048,
                                              i + 1 < extents ? fx::IsoMultiExtent : 0);
        if (directory.size() % Block + record.size() > Block) {
            directory.resize((directory.size() / Block + 1) * Block, '\0');
        }
        directory += record;
    }
    fx::ImageBuilder image;
    image.Root(20, directoryBlocks * Block).Block(20, directory);
    image.WriteTo(path.string());
    fs::resize_file(path, (uint64_t(first) + uint64_t(extents)) * Block);
    return first;
}

TEST(LargeJobFiles, KeepTheReadersMemoryFlat) {
    fx::TempDir dir;
    const fs::path work = dir.MakeDir("work");
    const fs::path scratch = dir.MakeDir("scratch");
    // A root that records MANY;1 in a million extents of a block each, after
    // it: 2 GiB of holes, so that a million blocks cost no disk.
    constexpr int64_t Lines = 1'000'000;
    const fs::path disc = dir / "disc.iso";
    const int64_t data = WriteManyExtentsImage(disc, Lines);

    testing::WriteAll(work / "one.lst", testing::JobLineText(data * 2048, 2048, "MANY;1"));
    std::string many;
    many.reserve(size_t(Lines) * 32);
    for (int64_t i = 0; i < Lines; ++i)
        many += testing::JobLineText((data + i) * 2048, 2048, "MANY;1");
    testing::WriteAll(work / "many.lst", many);
    many = std::string();
    {
        // 64 MiB without a line end.
        const std::string block(1 << 20, 'x');
        std::string endless;
        for (int i = 0; i < 64; ++i) endless += block;
        testing::WriteAll(work / "endless.lst", " 1   0   1  " + endless);
    }

    const Peak one = RunMeasured(work, scratch, "one.lst", disc);
    ASSERT_EQ(one.Status, 0) << one.Err;
    const Peak manyRun = RunMeasured(work, scratch, "many.lst", disc);
    EXPECT_EQ(manyRun.Status, 0) << manyRun.Err;
    EXPECT_EQ(fs::file_size(work / "MANY"), uint64_t(Lines) * 2048);
    const Peak endless = RunMeasured(work, scratch, "endless.lst", disc);
    EXPECT_EQ(endless.Status, 2);
    EXPECT_EQ(endless.Err,
              "kelvar: endless.lst: line 1: malformed job line (longer than 65536 bytes)\n");

    // Holding the job file (30 MB) or its lines (a million of them) would
    // take a hundred megabytes and more; what the checks of the lines need
    // (the records of their blocks) is held in 64 bytes a line at most.
    std::cerr << "peak memory: one line " << one.MaxRssKiB << " KiB, a million lines "
              << manyRun.MaxRssKiB << " KiB, 64 MiB without a line end " << endless.MaxRssKiB
              << " KiB\n";
    EXPECT_LT(manyRun.MaxRssKiB, one.MaxRssKiB + Lines * 64 / 1024);
    EXPECT_LT(endless.MaxRssKiB, one.MaxRssKiB + 16 * 1024);
}

}  // namespace
}  // namespace kelvar
