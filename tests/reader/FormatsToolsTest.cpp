// The raw-image fixtures are what they claim to be: the Debian tools that
// read these forms (bchunk for BIN/CUE, chdman for cue sheets of several
// files, iat for the image files of the other forms) turn each back into the
// original .iso byte for byte. A test whose tool is missing is skipped.

#include <gtest/gtest.h>

#include "reader/images/Disc.h"
#include "tests/fixtures/RawImages.h"
#include "tests/reader/Bytes.h"
#include "tests/reader/FormatsSample.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
namespace fx = orblis::testing;
using testing::HaveTool;
using testing::SameBytes;
using testing::Sample;

fx::RunResult RunIn(const fx::TempDir& dir, const std::vector<std::string>& argv) {
    fx::RunOptions options;
    options.WorkingDirectory = dir.Path();
    return fx::RunProgram(argv, options);
}

TEST(FixturesReadBack, BchunkTurnsSingleFileSetsIntoTheIso) {
    if (!HaveTool("bchunk")) GTEST_SKIP() << "bchunk is not installed";
    // bchunk takes 2048 bytes from byte 16 of a MODE1/2352 sector and from
    // byte 24 of a MODE2/2352 one.
    for (const fx::RawMode mode : {fx::RawMode::Mode1, fx::RawMode::Mode2Form1}) {
        SCOPED_TRACE(mode == fx::RawMode::Mode1 ? "MODE1/2352" : "MODE2/2352");
        fx::TempDir dir;
        fx::WriteSingleFileCue(dir.Path(), Sample().Bytes, mode);
        const auto run = RunIn(dir, {"bchunk", "single.bin", "single.cue", "out"});
        ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
        EXPECT_TRUE(SameBytes(fx::ReadFile(dir / "out01.iso"), Sample().Bytes));
        // The audio track from its INDEX 01 on.
        EXPECT_EQ(fs::file_size(dir / "out02.cdr"), uint64_t{fx::AudioSectors} * fx::RawSectorSize);
    }
}

// chdman reads the sheet of three files, the pregap in a file and the PREGAP
// in none; what it extracts again is one .bin whose first track bchunk turns
// into the .iso.
TEST(FixturesReadBack, ChdmanTakesTheMultiFileSet) {
    if (!HaveTool("chdman") || !HaveTool("bchunk")) GTEST_SKIP() << "chdman or bchunk missing";
    fx::TempDir dir;
    fx::WriteMultiFileCue(dir.Path(), Sample().Bytes);
    auto run = RunIn(dir, {"chdman", "createcd", "-i", "game.cue", "-o", "game.chd"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    run =
        RunIn(dir, {"chdman", "extractcd", "-i", "game.chd", "-o", "back.cue", "-ob", "back.bin"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string sheet = fx::ReadFile(dir / "back.cue");
    EXPECT_NE(sheet.find("TRACK 01 MODE1/2352"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("TRACK 03 AUDIO"), std::string::npos) << sheet;
    run = RunIn(dir, {"bchunk", "back.bin", "back.cue", "back"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(SameBytes(fx::ReadFile(dir / "back01.iso"), Sample().Bytes));
    // And the reader serves the same bytes from chdman's sheet.
    EXPECT_TRUE(
        SameBytes(testing::ReadWhole(*OpenDisc((dir / "back.cue").string())), Sample().Bytes));
}

// A MOTOROLA file holds each 16-bit word byte-swapped, data tracks included:
// chdman gives back the unswapped sectors, as the reader reads them.
TEST(FixturesReadBack, ChdmanUnswapsAMotorolaDataTrack) {
    if (!HaveTool("chdman")) GTEST_SKIP() << "chdman is not installed";
    fx::TempDir dir;
    const std::string raw = fx::RawDataTrack(Sample().Bytes, fx::RawMode::Mode1);
    std::string swapped = raw;
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    dir.Write("swapped.bin", swapped);
    dir.Write("swapped.cue",
              "FILE \"swapped.bin\" MOTOROLA\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
    auto run = RunIn(dir, {"chdman", "createcd", "-i", "swapped.cue", "-o", "s.chd"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    run = RunIn(dir, {"chdman", "extractcd", "-i", "s.chd", "-o", "back.cue", "-ob", "back.bin"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(SameBytes(fx::ReadFile(dir / "back.bin"), raw));
    EXPECT_TRUE(
        SameBytes(testing::ReadWhole(*OpenDisc((dir / "swapped.cue").string())), Sample().Bytes));
}

// iat finds the sectors in the image file by their sync pattern (or the
// volume descriptor) and writes the user data of every whole sector from
// there to the end, audio tracks included: its output begins with the .iso.
TEST(FixturesReadBack, IatFindsTheIsoInTheImageFiles) {
    if (!HaveTool("iat")) GTEST_SKIP() << "iat is not installed";
    struct Case {
        const char* Name;
        std::function<void(const fs::path& dir)> Write;
        const char* File;
    };
    const std::string& iso = Sample().Bytes;
    const Case cases[] = {
        {"CloneCD", [&](auto& dir) { fx::WriteCloneCd(dir, iso); }, "clone.img"},
        {"Alcohol", [&](auto& dir) { fx::WriteAlcohol(dir, iso); }, "alcohol.mdf"},
        {"Nero old", [&](auto& dir) { fx::WriteNero(dir, iso, fx::NeroFooter::Old); }, "nero.nrg"},
        {"Nero new", [&](auto& dir) { fx::WriteNero(dir, iso, fx::NeroFooter::New); }, "nero.nrg"},
        {"bare", [&](auto& dir) { fx::WriteBareRaw(dir, iso); }, "bare.bin"},
        {"bare 2448", [&](auto& dir) { fx::WriteBareRaw(dir, iso, "bare.img", true); }, "bare.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fx::TempDir dir;
        c.Write(dir.Path());
        const auto run = RunIn(dir, {"iat", c.File, "out.iso"});
        ASSERT_EQ(run.Status, 0) << run.Err;
        const std::string out = fx::ReadFile(dir / "out.iso");
        ASSERT_GE(out.size(), iso.size());
        EXPECT_TRUE(SameBytes(out.substr(0, iso.size()), iso));
    }
}

}  // namespace
}  // namespace kelvar
