// Reading a disc with damaged sectors: a read that fails with EIO is narrowed
// down to the sector that fails, every other sector is still read, and the
// line fails naming that sector. The disc here fails at chosen sectors.

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "reader/disc/RetryRead.h"
#include "reader/edge/LineError.h"
#include "reader/jobs/RunJobs.h"
#include "tests/reader/Bytes.h"
#include "tests/reader/KelvarRun.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
using testing::ReadAll;
using testing::SameBytes;

constexpr uint64_t Sector = 2048;
constexpr uint64_t MiB = uint64_t{1} << 20;

char PatternByte(uint64_t offset) { return static_cast<char>(offset * 13 + offset / 2053); }

std::string Pattern(uint64_t start, uint64_t count) {
    std::string bytes(count, '\0');
    for (uint64_t i = 0; i < count; ++i) bytes[i] = PatternByte(start + i);
    return bytes;
}

// A disc whose every read that touches a bad sector fails with EIO, as a
// drive fails the whole read: the sectors in Bad always, those in Flaky the
// given number of times. Every read is recorded.
class DamagedDisc : public Disc {
public:
    explicit DamagedDisc(uint64_t size) : size_(size) {}
    uint64_t Size() const override { return size_; }
    size_t Read(uint64_t offset, char* buffer, size_t count) override {
        if (offset >= size_) return 0;
        count = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
        bool failed = false;
        for (uint64_t sector = offset / Sector; sector * Sector < offset + count; ++sector) {
            if (Bad.count(sector) != 0) failed = true;
            auto flaky = Flaky.find(sector);
            if (flaky != Flaky.end() && flaky->second > 0) {
                --flaky->second;
                failed = true;
            }
        }
        Reads.push_back({offset, count, failed});
        if (failed) throw DiscError("damaged.iso: Input/output error", EIO);
        for (size_t i = 0; i < count; ++i) buffer[i] = PatternByte(offset + i);
        return count;
    }

    struct ReadCall {
        uint64_t Offset;
        size_t Count;
        bool Failed;
    };
    std::set<uint64_t> Bad;
    std::map<uint64_t, int> Flaky;
    std::vector<ReadCall> Reads;

private:
    uint64_t size_;
};

int ReadsOfSector(const DamagedDisc& disc, uint64_t sector) {
    int reads = 0;
    for (const auto& read : disc.Reads) {
        if (read.Offset / Sector == sector && read.Count <= Sector) ++reads;
    }
    return reads;
}

TEST(RetryRead, ASectorThatNeverReadsIsNamedAfterEverySectorBeforeItIsRead) {
    const struct {
        const char* what;
        uint64_t offset, count, bad;
    } cases[] = {
        {"1 MiB from block 0", 0, MiB, 300},
        {"the first sector", 0, MiB, 0},
        {"the last sector of the read", 0, MiB, MiB / Sector - 1},
        {"an odd start, as the volume descriptors' dump", 32808, 4096, 17},
        {"one sector alone", 5 * Sector, Sector, 5},
        {"past the first 4 GiB", 5 * 1024 * MiB, MiB, 5 * 1024 * MiB / Sector + 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DamagedDisc disc(6 * 1024 * MiB);
        disc.Bad = {c.bad};
        std::string buffer(c.count, '\0');
        try {
            ReadRetrying(disc, c.offset, buffer.data(), c.count);
            ADD_FAILURE() << "no error";
        } catch (const LineError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "cannot read sector " + std::to_string(c.bad) + ": Input/output error");
        }
        // Everything before the bad sector arrived; the bad one was tried alone
        // as often as it may be, and no read larger than a sector was tried
        // twice at one place.
        const uint64_t good = c.bad * Sector > c.offset ? c.bad * Sector - c.offset : 0;
        EXPECT_TRUE(SameBytes(buffer.substr(0, good), Pattern(c.offset, good)));
        EXPECT_EQ(ReadsOfSector(disc, c.bad), SectorAttempts);
        std::set<std::pair<uint64_t, size_t>> seen;
        for (const auto& read : disc.Reads) {
            if (read.Count > Sector) {
                EXPECT_TRUE(seen.insert({read.Offset, read.Count}).second) << read.Offset;
            }
        }
        // A drive spends seconds on each failed read: a sixteenth at each
        // step, so a few of them before the sector alone.
        const auto failed = std::count_if(disc.Reads.begin(), disc.Reads.end(),
                                          [](const auto& read) { return read.Failed; });
        EXPECT_LE(failed, 4 + SectorAttempts);
    }
}

TEST(RetryRead, ASectorThatReadsOnATryAfterTheFirstGivesTheWholeRange) {
    const struct {
        const char* what;
        std::map<uint64_t, int> flaky;
    } cases[] = {
        {"fails once: at the size asked", {{40, 1}}},
        // At 1 MiB, 512 KiB and 32 KiB, then on all tries alone but the last.
        {"fails until its last try", {{40, 3 + SectorAttempts - 1}}},
        {"two sectors, each a few times", {{3, 3}, {400, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DamagedDisc disc(4 * MiB);
        disc.Flaky = c.flaky;
        std::string buffer(MiB, '\0');
        EXPECT_EQ(ReadRetrying(disc, 2 * Sector, buffer.data(), MiB), MiB);
        EXPECT_TRUE(SameBytes(buffer, Pattern(2 * Sector, MiB)));
    }
}

TEST(RetryRead, OtherFaultsAndTheEndOfTheDiscAreAsTheDiscSays) {
    // A fault that is no I/O error (a raw sector of no data) is not retried.
    class NoData : public Disc {
    public:
        uint64_t Size() const override { return MiB; }
        size_t Read(uint64_t, char*, size_t) override {
            ++reads;
            throw DiscError("sector 5 has no sync pattern");
        }
        int reads = 0;
    } noData;
    std::string buffer(MiB, '\0');
    try {
        ReadRetrying(noData, 0, buffer.data(), MiB);
        ADD_FAILURE() << "no error";
    } catch (const DiscError& error) {
        EXPECT_EQ(std::string(error.what()), "sector 5 has no sync pattern");
    }
    EXPECT_EQ(noData.reads, 1);

    // Retried near the end, the read stops where the disc does.
    DamagedDisc disc(10 * Sector + 100);
    disc.Flaky = {{2, 1}};
    EXPECT_EQ(ReadRetrying(disc, 0, buffer.data(), 64 * Sector), 10 * Sector + 100);
    EXPECT_TRUE(SameBytes(buffer.substr(0, 10 * Sector + 100), Pattern(0, 10 * Sector + 100)));
}

TEST(RetryRead, ALineWithABadSectorFailsAloneAndLeavesNoFile) {
    const fs::path previous = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "kelvar-retry-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    fs::current_path(dir);
    DamagedDisc disc(8 * MiB);
    disc.Bad = {1000};
    const JobLine lines[] = {
        {1, 0, 3 * MiB / 2, "A.BIN;1"},
        {1, 2 * MiB, MiB, "B.BIN;1"},  // sectors 1024 to 1535: clear of the bad one
        {1, 1000 * Sector - 4096, 3 * Sector, "C.BIN;1"},
        {1, 0, 4 * MiB, "orblis$.dat"},
    };
    std::vector<std::string> failures;
    for (const JobLine& line : lines) {
        try {
            RunTarget(disc, std::span(&line, 1));
        } catch (const LineError& error) {
            failures.push_back(line.Target + ": " + error.what());
        }
    }
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "C.BIN;1: cannot read sector 1000: Input/output error",
                            "orblis$.dat: cannot read sector 1000: Input/output error"}));
    EXPECT_TRUE(SameBytes(ReadAll("A.BIN"), Pattern(0, 3 * MiB / 2)));
    EXPECT_TRUE(SameBytes(ReadAll("B.BIN"), Pattern(2 * MiB, MiB)));
    EXPECT_EQ(testing::Names("."), (std::set<std::string>{"A.BIN", "B.BIN"}));
    fs::current_path(previous);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvar
