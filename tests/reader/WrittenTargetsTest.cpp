// The real kelvar on jobs whose lines name one file twice: the later line is
// refused, naming the file and the earlier line, unless it asks for the very
// same ranges again or continues the extents of the file before it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/IsoBuilder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/reader/Bytes.h"
#include "tests/reader/KelvarRun.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
namespace fx = orblis::testing;
using testing::JobLineText;

// ≒ as NEC's row 13 writes it (0x87 0x90) and as JIS row 2 does (0x81 0xE0):
// both are U+2252.
const std::string NearlyEqualNec = "\x87\x90";
const std::string NearlyEqualJis = "\x81\xE0";
const std::string NearlyEqualUtf8 = "\xE2\x89\x92";

struct Range {
    int64_t Start, Count;
};

struct TwiceCase {
    const char* Name;
    std::vector<std::pair<Range, std::string>> Lines;  // each line's range and target
    std::string Err;
    // The files made, by name, and the ranges of the disc each holds.
    std::map<std::string, std::vector<Range>> Files;
};

const TwiceCase Cases[] = {
    {"TwoVersionsOfOneName",
     {{{0, 100}, "A.TXT;1"}, {{4096, 50}, "B.TXT;1"}, {{2048, 100}, "A.TXT;2"}},
     "kelvar: A.TXT;2: would replace A.TXT, written by line 1\n",
     {{"A.TXT", {{0, 100}}}, {"B.TXT", {{4096, 50}}}}},
    {"TwoShiftJisSpellingsOfOneCharacter",
     {{{0, 10}, NearlyEqualNec + ".TXT;1"}, {{2048, 10}, NearlyEqualJis + ".TXT;1"}},
     "kelvar: " + NearlyEqualUtf8 + ".TXT;1: would replace " + NearlyEqualUtf8 +
         ".TXT, written by line 1\n",
     {{NearlyEqualUtf8 + ".TXT", {{0, 10}}}}},
    {"AListWrittenTwice",
     {{{0, 100}, "A.TXT;1"},
      {{2048, 5000}, "B.TXT;1"},
      {{0, 100}, "A.TXT;1"},
      {{2048, 5000}, "B.TXT;1"}},
     "",
     {{"A.TXT", {{0, 100}}}, {"B.TXT", {{2048, 5000}}}}},
    // The same ranges under another version of the name make the same file.
    {"TheSameRangeUnderAnotherVersion",
     {{{0, 100}, "A.TXT;1"}, {{0, 100}, "A.TXT;2"}},
     "",
     {{"A.TXT", {{0, 100}}}}},
    {"AFileInExtentsWrittenTwice",
     {{{0, 2048}, "X.BIN;1"},
      {{2048, 2048}, "X.BIN;1"},
      {{4096, 7}, "X.BIN;1"},
      {{0, 2048}, "X.BIN;1"},
      {{2048, 2048}, "X.BIN;1"},
      {{4096, 7}, "X.BIN;1"}},
     "",
     {{"X.BIN", {{0, 4096 + 7}}}}},
    // The same first extent, then another one: not the same file. No record
    // says X.BIN;2 is recorded in extents, so its lines are files of their
    // own, each refused.
    {"AFileInExtentsThenAnotherOfItsName",
     {{{0, 2048}, "X.BIN;1"},
      {{2048, 2048}, "X.BIN;1"},
      {{0, 2048}, "X.BIN;2"},
      {{2048, 10}, "X.BIN;2"}},
     "kelvar: X.BIN;2: would replace X.BIN, written by line 1\n"
     "kelvar: X.BIN;2: would replace X.BIN, written by line 1\n",
     {{"X.BIN", {{0, 4096}}}}},
    {"ALaterLineOfAnotherRangeAfterTheSameAgain",
     {{{0, 10}, "A;1"}, {{0, 10}, "A;1"}, {{10, 10}, "A;1"}, {{20, 10}, "C;1"}},
     "kelvar: A;1: would replace A, written by line 2\n",
     {{"A", {{0, 10}}}, {"C", {{20, 10}}}}},
};

void PrintTo(const TwiceCase& c, std::ostream* out) { *out << c.Name; }

class OneFileTwice : public ::testing::TestWithParam<TwiceCase> {};

TEST_P(OneFileTwice, TheLaterLineIsRefusedUnlessItIsTheSameFile) {
    const TwiceCase& c = GetParam();
    fx::TempDir dir;
    const fs::path work = dir.MakeDir("work");
    const fs::path scratch = dir.MakeDir("scratch");
    // Eight blocks of data, and a root that records X.BIN;1 in three extents
    // of them (blocks 0, 1 and 2), so that its lines are one file.
    fx::ImageBuilder image;
    image.At(0, testing::RandomBytes(8 * 2048, 17)).Root(20, 2048);
    image.Directory(20, fx::DirectoryBuilder()
                            .Add(fx::SelfRecord(20, 2048))
                            .Add(fx::ParentRecord(20, 2048))
                            .Add(fx::Record("X.BIN;1", 0, 2048, fx::IsoMultiExtent))
                            .Add(fx::Record("X.BIN;1", 1, 2048, fx::IsoMultiExtent))
                            .Add(fx::Record("X.BIN;1", 2, 7)));
    const std::string disc = image.Build();
    testing::WriteAll(dir / "disc.iso", disc);
    std::string job;
    for (const auto& [range, target] : c.Lines)
        job += JobLineText(range.Start, range.Count, target);
    testing::WriteAll(work / "orblis$.tmp", job);

    testing::RunOptions options;
    options.disc = (dir / "disc.iso").string();
    options.timeLimit = 60;
    const auto run = testing::RunProgram(work, {KELVAR_BINARY, "orblis$.tmp"}, options, scratch);
    EXPECT_EQ(run.status, c.Err.empty() ? 0 : 1);
    EXPECT_EQ(run.err, c.Err);
    std::set<std::string> expected = {"orblis$.tmp"};
    for (const auto& [name, ranges] : c.Files) {
        std::string bytes;
        for (const Range& range : ranges) bytes += disc.substr(range.Start, range.Count);
        EXPECT_TRUE(testing::SameBytes(fx::ReadFile(work / name), bytes)) << name;
        expected.insert(name);
    }
    EXPECT_EQ(testing::Names(work), expected);
}

INSTANTIATE_TEST_SUITE_P(Jobs, OneFileTwice, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace kelvar
