// The real kelvar on job files far larger than any the browser writes: a
// million lines that make one file of a million extents, and a file of one
// line that never ends. The reader's memory stays where it is for a job of one
// line; the line that never ends is malformed.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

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

TEST(LargeJobFiles, KeepTheReadersMemoryFlat) {
    fx::TempDir dir;
    const fs::path work = dir.MakeDir("work");
    const fs::path scratch = dir.MakeDir("scratch");
    // 2 GiB of holes, so that a million blocks cost no disk.
    constexpr int64_t Lines = 1'000'000;
    const fs::path disc = dir / "disc.iso";
    fx::WriteFile(disc, "");
    fs::resize_file(disc, uint64_t(Lines) * 2048);

    testing::WriteAll(work / "one.lst", testing::JobLineText(0, 2048, "ONE;1"));
    std::string many;
    many.reserve(size_t(Lines) * 32);
    for (int64_t i = 0; i < Lines; ++i) many += testing::JobLineText(i * 2048, 2048, "MANY;1");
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
    // take a hundred megabytes and more.
    std::cerr << "peak memory: one line " << one.MaxRssKiB << " KiB, a million lines "
              << manyRun.MaxRssKiB << " KiB, 64 MiB without a line end " << endless.MaxRssKiB
              << " KiB\n";
    EXPECT_LT(manyRun.MaxRssKiB, one.MaxRssKiB + 16 * 1024);
    EXPECT_LT(endless.MaxRssKiB, one.MaxRssKiB + 16 * 1024);
}

}  // namespace
}  // namespace kelvar
