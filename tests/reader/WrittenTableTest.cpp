// The record of the files a job made, held in 16 bytes a file where it fits
// and whole where it does not, against a plain map of every file and its
// ranges: the same refusals, naming the same lines, over long random runs of
// copies that replace, repeat and reuse inode numbers.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "reader/edge/LineError.h"
#include "reader/output/WrittenTargets.h"

namespace kelvar {
namespace {

// What the checks must answer, held the simple way.
class Model {
public:
    std::optional<int64_t> Refuses(const FileIdentity& existing, const TargetRun& run) const {
        const auto earlier = written_.find(existing);
        if (earlier == written_.end() || earlier->second.second == RangesOf(run))
            return std::nullopt;
        return earlier->second.first;
    }
    void Wrote(const std::optional<FileIdentity>& replaced, const FileIdentity& made,
               const TargetRun& run) {
        if (replaced) written_.erase(*replaced);
        written_[made] = {run.FirstLine, RangesOf(run)};
    }

private:
    static std::vector<std::pair<int64_t, int64_t>> RangesOf(const TargetRun& run) {
        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (const JobLine& line : run.Lines) ranges.emplace_back(line.Start, line.Count);
        return ranges;
    }
    std::map<FileIdentity, std::pair<int64_t, std::vector<std::pair<int64_t, int64_t>>>> written_;
};

struct Shape {
    const char* Name;
    uint64_t Reserved;  // targets the table is sized for
    uint64_t Inodes;    // inode numbers drawn from 1 to this
    bool OtherDevices;  // some files on a second device
    bool OddRuns;       // runs that do not fit 16 bytes: unaligned, long, in pieces
    int64_t FirstLine;  // line numbers counted from here
};

const Shape Shapes[] = {
    {"SizedForTheJob", 20000, 30000, false, false, 1},
    // Reserved for fewer than it holds: the table grows as it fills.
    {"GrowsPastItsSize", 4, 30000, false, false, 1},
    // Few numbers, so that files replace each other and numbers come back.
    {"NumbersReused", 64, 200, false, false, 1},
    {"HeldWholeBeside", 1000, 3000, true, true, 1},
    // Inode numbers and lines past 32 bits are held whole.
    {"PastThirtyTwoBits", 1000, 3000, false, false, int64_t{1} << 32},
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.Name; }

class WrittenTable : public ::testing::TestWithParam<Shape> {};

TEST_P(WrittenTable, RefusesWhatAMapOfEveryFileRefuses) {
    const Shape& shape = GetParam();
    std::mt19937_64 random(20261231);
    const auto draw = [&](uint64_t below) {
        return std::uniform_int_distribution<uint64_t>(0, below - 1)(random);
    };
    const auto identity = [&] {
        FileIdentity file{shape.OtherDevices && draw(5) == 0 ? 99u : 7u, 1 + draw(shape.Inodes)};
        if (shape.FirstLine > UINT32_MAX && draw(2) == 0) file.Inode += uint64_t{1} << 32;
        return file;
    };
    const auto runOf = [&](int64_t line) {
        TargetRun run;
        run.FirstLine = line;
        // Few ranges, so that a file is now and then asked for again.
        const int64_t block = static_cast<int64_t>(draw(40));
        run.Lines.push_back({1, block * 2048, static_cast<int64_t>(draw(3)) * 1000, "F.BIN;1"});
        if (shape.OddRuns && draw(4) == 0) {
            switch (draw(3)) {
                case 0:
                    run.Lines[0].Start += 512;
                    break;
                case 1:
                    run.Lines[0].Count += int64_t{5} << 32;
                    break;
                default:
                    run.Lines.push_back({1, (block + 1) * 2048, 77, "F.BIN;1"});
                    break;
            }
        }
        return run;
    };

    WrittenTargets written;
    written.Reserve(shape.Reserved);
    Model model;
    const std::string name = "F.BIN";
    int refused = 0;
    for (int64_t line = shape.FirstLine; line < shape.FirstLine + 40000; ++line) {
        const TargetRun run = runOf(line);
        const ReplaceCheck check = written.CheckFor(name, run);
        std::optional<FileIdentity> existing;
        if (draw(3) != 0) existing = identity();
        if (existing) {
            const std::optional<int64_t> expected = model.Refuses(*existing, run);
            std::string message;
            try {
                check(FileStatus{*existing, 0, 0, 0, true});
            } catch (const LineError& error) {
                message = error.what();
            }
            ASSERT_EQ(
                message,
                expected ? "would replace F.BIN, written by line " + std::to_string(*expected) : "")
                << "line " << line;
            if (expected) {
                ++refused;
                continue;
            }
        }
        // The made file: the one replaced, renumbered, or another.
        const FileIdentity made = existing && draw(2) == 0 ? *existing : identity();
        written.Wrote(made, run);
        model.Wrote(existing, made, run);
    }
    EXPECT_GT(refused, 100);
    if (shape.OddRuns || shape.OtherDevices || shape.FirstLine > UINT32_MAX) {
        EXPECT_GT(written.HeldWhole(), 0u);
    } else {
        EXPECT_EQ(written.HeldWhole(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WrittenTable, ::testing::ValuesIn(Shapes),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kelvar
