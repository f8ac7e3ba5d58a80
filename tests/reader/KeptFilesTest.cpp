// The real kelvar never writes a copy over a file its run reads: the disc
// image (a plain image, a sheet and the files it names), the job file, the
// reader's own executable, under any of their names. Each such line fails
// alone and the file stays as it was; a symbolic link to one of them is
// replaced as a link, the file it points to untouched.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures/RawImages.h"
#include "tests/fixtures/TempDir.h"
#include "tests/reader/Bytes.h"
#include "tests/reader/KelvarRun.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
namespace fx = orblis::testing;
using testing::JobLineText;

struct KeptCase {
    std::string Name;
    // Makes the disc (and whatever else the case needs) in work; returns
    // KELVAR_DISC, relative to work.
    std::function<std::string(const fs::path& work)> Make;
    std::string Target;  // the job line's target
    std::string Error;   // what kelvar says of that line; empty when it is written
    std::string Kept;    // the file of work that must hold its bytes after the run
    std::string Reader = KELVAR_BINARY;
    std::string JobFile = "orblis$.tmp";
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.Name; }

// A plain image of 20 blocks at name, relative to work.
std::string PlainImageAt(const fs::path& work, const std::string& name) {
    testing::WriteAll(work / name, testing::RandomBytes(20 * 2048, 31));
    return name;
}

std::string SingleFileCue(const fs::path& work) {
    return fx::WriteSingleFileCue(work, std::string(20 * 2048, '\x5A'), fx::RawMode::Mode1, "game")
        .filename()
        .string();
}

const KeptCase Cases[] = {
    {"TheImage", [](auto& work) { return PlainImageAt(work, "game.iso"); }, "game.iso;1",
     "game.iso;1: would replace the disc image", "game.iso"},
    {"AHardLinkToTheImage",
     [](auto& work) {
         const std::string disc = PlainImageAt(work, "game.iso");
         fs::create_hard_link(work / disc, work / "COPY.ISO");
         return disc;
     },
     "COPY.ISO;1", "COPY.ISO;1: would replace the disc image", "game.iso"},
    {"TheSheet", SingleFileCue, "game.cue;1", "game.cue;1: would replace the disc image",
     "game.cue"},
    {"AFileTheSheetNames", SingleFileCue, "game.bin;1",
     "game.bin;1: would replace a file of the disc image", "game.bin"},
    {"TheImageAsTheDump", [](auto& work) { return PlainImageAt(work, "orblis$.dat"); },
     "orblis$.dat", "orblis$.dat: would replace the disc image", "orblis$.dat"},
    {"TheJobFile", [](auto& work) { return PlainImageAt(work, "../disc.iso"); }, "kelvar.lst;1",
     "kelvar.lst;1: would replace the job file", "kelvar.lst", KELVAR_BINARY, "kelvar.lst"},
    // A copy of the reader beside the list, run from there.
    {"TheReader",
     [](auto& work) {
         fs::copy_file(KELVAR_BINARY, work / "kelvar");
         return PlainImageAt(work, "../disc.iso");
     },
     "kelvar;1", "kelvar;1: would replace the reader itself", "kelvar", "./kelvar"},
    // Only the link goes; the image it points to stays.
    {"ALinkToTheImage",
     [](auto& work) {
         const std::string disc = PlainImageAt(work, "game.iso");
         fs::create_symlink(disc, work / "LINK.ISO");
         return disc;
     },
     "LINK.ISO;1", "", "game.iso"},
};

class KeptFiles : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptFiles, AreNeverReplacedByACopy) {
    const KeptCase& c = GetParam();
    fx::TempDir dir;
    const fs::path work = dir.MakeDir("work");
    const fs::path scratch = dir.MakeDir("scratch");
    const std::string disc = c.Make(work);
    const std::string job = JobLineText(0, 10, "BEFORE;1") + JobLineText(0, 2048, c.Target) +
                            JobLineText(10, 10, "AFTER;1");
    testing::WriteAll(work / c.JobFile, job);
    const std::string kept = fx::ReadFile(work / c.Kept);
    const std::string expected = c.Kept == c.JobFile ? job : kept;

    testing::RunOptions options;
    options.disc = disc;
    options.timeLimit = 60;
    const auto run = testing::RunProgram(work, {c.Reader, c.JobFile}, options, scratch);
    EXPECT_EQ(run.status, c.Error.empty() ? 0 : 1);
    EXPECT_EQ(run.err, c.Error.empty() ? "" : "kelvar: " + c.Error + "\n");
    EXPECT_EQ(fx::ReadFile(work / c.Kept), expected) << c.Kept << " was written";
    EXPECT_EQ(fs::file_size(work / "BEFORE"), 10u) << "the lines before go on";
    EXPECT_EQ(fs::file_size(work / "AFTER"), 10u) << "the lines after go on";
    if (c.Error.empty()) {
        EXPECT_FALSE(fs::is_symlink(work / "LINK.ISO"));
        EXPECT_EQ(fs::file_size(work / "LINK.ISO"), 2048u);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeptFiles, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return info.param.Name; });

// A large copy is refused before it is read: with files limited to 64 KiB,
// a copy of 2 MiB refused only after its write would say "File too large".
TEST(KeptFilesLarge, AreRefusedBeforeTheyAreWritten) {
    fx::TempDir dir;
    const fs::path work = dir.MakeDir("work");
    const fs::path scratch = dir.MakeDir("scratch");
    const std::string image = testing::RandomBytes(2 << 20, 5);
    testing::WriteAll(work / "game.iso", image);
    testing::WriteAll(work / "orblis$.tmp", JobLineText(0, 10, "BEFORE;1") +
                                                JobLineText(0, 2 << 20, "game.iso;1") +
                                                JobLineText(10, 10, "AFTER;1"));
    testing::RunOptions options;
    options.disc = "game.iso";
    options.timeLimit = 60;
    options.fileSizeLimit = 64 << 10;
    const auto run = testing::RunProgram(work, {KELVAR_BINARY, "orblis$.tmp"}, options, scratch);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kelvar: game.iso;1: would replace the disc image\n");
    EXPECT_TRUE(testing::SameBytes(fx::ReadFile(work / "game.iso"), image));
    EXPECT_EQ(fs::file_size(work / "BEFORE"), 10u);
    EXPECT_EQ(fs::file_size(work / "AFTER"), 10u);
}

}  // namespace
}  // namespace kelvar
