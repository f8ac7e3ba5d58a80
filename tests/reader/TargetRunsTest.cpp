// The runs of job lines that each make one file, and the three lines a run of
// any length is held in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/jobs/TargetRuns.h"

namespace kelvar {
namespace {

std::string Text(const std::vector<JobLine>& lines) {
    std::string text;
    for (const JobLine& line : lines) {
        text += " 1   " + std::to_string(line.Start) + "   " + std::to_string(line.Count) + "  " +
                line.Target + "\r\n";
    }
    return text;
}

struct HeldRun {
    std::vector<JobLine> Lines;
    int64_t FirstLine;
    bool operator==(const HeldRun&) const = default;
};

void PrintTo(const HeldRun& run, std::ostream* out) {
    *out << "line " << run.FirstLine << ":";
    for (const JobLine& line : run.Lines) {
        *out << " {" << line.Start << ", " << line.Count << ", \"" << line.Target << "\"}";
    }
}

std::vector<HeldRun> RunsOf(const std::vector<JobLine>& lines) {
    const std::string text = Text(lines);
    JobFileReader reader(text, "orblis$.tmp");
    TargetRuns runs(reader, [](const JobLine&, const JobLine&) { return true; });
    std::vector<HeldRun> held;
    for (TargetRun run; runs.Next(run);) held.push_back({run.Lines, run.FirstLine});
    return held;
}

TEST(TargetRuns, CutTheLinesIntoOneRunPerTarget) {
    const std::vector<JobLine> lines = {
        {1, 0, 2048, "A;1"}, {1, 2048, 2048, "A;1"}, {1, 4096, 5, "A;1"},    {1, 6144, 2048, "A;1"},
        {1, 0, 2048, "B;1"}, {1, 0, 1, "C;1"},       {1, 2048, 2048, "B;1"}, {1, 4096, 1, "B;1"},
    };
    // A's fourth line follows a last extent of 5 bytes, which ends no block.
    const std::vector<HeldRun> expected = {
        {{lines[0], lines[1], lines[2]}, 1}, {{lines[3]}, 4}, {{lines[4]}, 5}, {{lines[5]}, 6},
        {{lines[6], lines[7]}, 7},
    };
    EXPECT_EQ(RunsOf(lines), expected);
    EXPECT_TRUE(RunsOf({}).empty());
}

TEST(TargetRuns, HoldTheLinesBetweenTheFirstAndTheLastAsOneRange) {
    // A first extent that ends inside a block, 100000 extents of a block
    // each, and a last one of 7 bytes; then the same file once more.
    std::vector<JobLine> lines = {{1, 100, 2048, "MANY;1"}};
    for (int64_t block = 2; block < 100002; ++block)
        lines.push_back({1, block * 2048, 2048, "MANY;1"});
    lines.push_back({1, 100002 * 2048, 7, "MANY;1"});
    const std::vector<JobLine> once = lines;
    lines.insert(lines.end(), once.begin(), once.end());
    const HeldRun run = {{{1, 100, 2048, "MANY;1"},
                          {1, 2 * 2048, 100000 * 2048, "MANY;1"},
                          {1, 100002 * 2048, 7, "MANY;1"}},
                         1};
    HeldRun again = run;
    again.FirstLine = int64_t(once.size()) + 1;
    EXPECT_EQ(RunsOf(lines), (std::vector<HeldRun>{run, again}));
}

}  // namespace
}  // namespace kelvar
