// The fixtures the end-to-end tests stand on: scratch directories, running
// programs, real images and the reader of their records. A fault here would
// make every screen test compare ORBLIS with a wrong picture of the disc.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "tests/fixtures/RealImages.h"
#include "tests/fixtures/TempDir.h"

namespace orblis::testing {
namespace {

std::string Le32Bytes(const std::string& bytes, uint64_t offset) { return bytes.substr(offset, 4); }

TEST(TempDirTest, WritesReadsAndRemovesItsTree) {
    std::filesystem::path kept;
    {
        TempDir dir;
        kept = dir.Path();
        const auto file = dir.Write("a/b/c.bin", std::string("x\0y\r\n", 5));
        EXPECT_EQ(file, dir / "a/b/c.bin");
        EXPECT_EQ(ReadFile(file), std::string("x\0y\r\n", 5));
        dir.MakeDir("empty/inner");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "empty/inner"));
    }
    if (std::getenv("ORBLIS_KEEP_TEMP") == nullptr) {
        EXPECT_FALSE(std::filesystem::exists(kept));
    }
    EXPECT_THROW(ReadFile(kept / "missing"), std::runtime_error);
}

TEST(RunProgramTest, CapturesStatusOutputAndErrorWithoutAShell) {
    TempDir dir;
    RunOptions options;
    options.WorkingDirectory = dir.Path();
    options.Environment["ORBLIS_PROBE"] = "a b";
    options.Input = "fed through stdin\n";
    const RunResult result = RunProgram(
        {"/bin/sh", "-c", "pwd; printf '%s' \"$ORBLIS_PROBE\"; cat; echo oops >&2; exit 3"},
        options);
    EXPECT_EQ(result.Status, 3);
    EXPECT_EQ(result.Out, dir.Path().string() + "\na bfed through stdin\n");
    EXPECT_EQ(result.Err, "oops\n");

    // Arguments reach the program as they are: no shell splits or expands them.
    const RunResult echo = RunProgram({"printf", "[%s]", "$HOME *", "two"});
    EXPECT_EQ(echo.Out, "[$HOME *][two]");

    EXPECT_EQ(RunShell("kill -TERM $$").Status, 128 + 15);
    EXPECT_THROW(RunProgram({"/nonexistent/program"}), std::runtime_error);
}

class RealImagesTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path tree = dir.MakeDir("tree");
    std::filesystem::path image = dir / "disc.iso";
};

TEST_F(RealImagesTest, SampleImageHoldsThePathTableAtBlock18AndStaysReadable) {
    WriteSampleTree(tree);
    IsoOptions options;
    options.RockRidge = true;
    options.VolumeId = "SAMPLE_VOLUME";
    MakeIso(tree, image, options);

    const VolumeInfo volume = ReadVolume(image);
    EXPECT_EQ(volume.VolumeId, "SAMPLE_VOLUME                   ");
    EXPECT_EQ(volume.PathTableL, 18u);
    EXPECT_EQ(volume.RootSize, 2048u);
    const std::string bytes = ReadFile(image);
    // Block 18: the path table's first record, the root with parent number 1.
    EXPECT_EQ(bytes[18 * 2048], 1);
    EXPECT_EQ(bytes.substr(18 * 2048 + 2, 4), Le32Bytes(bytes, 16 * 2048 + 156 + 2));
    EXPECT_EQ(bytes.substr(18 * 2048 + 6, 2), std::string("\x01\x00", 2));
    EXPECT_EQ(bytes.substr(18 * 2048 + 18, 4), "DATA");

    const auto root = ReadDirectory(image, "/");
    ASSERT_EQ(root.size(), 5u);
    const char* names[] = {"\x00", "\x01", "DATA", "README.TXT;1", "SETUP.EXE;1"};
    const uint32_t sizes[] = {2048, 2048, 2048, 1234, 56789};
    for (std::size_t i = 0; i < root.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(root[i].Name, std::string(names[i], i < 2 ? 1 : std::strlen(names[i])));
        EXPECT_EQ(root[i].Size, sizes[i]);
        EXPECT_EQ(root[i].IsDirectory(), i < 3);
        EXPECT_EQ(root[i].StampText(), "95-03-12 10:20:30");
    }
    EXPECT_EQ(root[0].Extent, volume.RootExtent);
    EXPECT_EQ(ReadExtent(image, FindEntry(image, "SETUP.EXE")), ReadFile(tree / "SETUP.EXE"));
    EXPECT_EQ(ReadExtent(image, FindEntry(image, "DATA/TRACK02.DAT")), "track 2\r\n");

    // Another reader, which knows nothing of the move, still reads it all.
    const RunResult listing = RunProgram({"bsdtar", "-xOf", image.string(), "README.TXT"});
    EXPECT_EQ(listing.Status, 0) << listing.Err;
    EXPECT_EQ(listing.Out, ReadFile(tree / "README.TXT"));
}

TEST_F(RealImagesTest, LevelOneNamesAndLongNamesAreWhatTheToolRecords) {
    dir.Write("tree/lower_case_name.text", "x");
    MakeIso(tree, image);
    EXPECT_EQ(ReadDirectory(image, "/").at(2).Name, "LOWER_CA.TEX;1");

    IsoOptions longNames;
    longNames.LongNames = true;
    MakeIso(tree, image, longNames);
    EXPECT_EQ(ReadDirectory(image, "/").at(2).Name, "lower_case_name.text;1");
}

TEST_F(RealImagesTest, ManyFilesFillSeveralRootBlocksAndDeepTreesAreFound) {
    WriteManyFiles(tree, 200);
    WriteThreeLevelTree(tree);
    MakeIso(tree, image);
    const auto root = ReadDirectory(image, "/");
    ASSERT_EQ(root.size(), 2u + 200 + 2);
    EXPECT_GT(ReadVolume(image).RootSize, 2048u);
    EXPECT_GT(root.back().RecordOffset, uint64_t(root[0].Extent) * 2048 + 2048);
    EXPECT_EQ(root[2].Name, "F0001.DAT;1");
    const auto deep = ReadDirectory(image, "LEVEL1/LEVEL2/LEVEL3");
    ASSERT_EQ(deep.size(), 3u);
    EXPECT_EQ(deep[2].Name, "DEEP.TXT;1");
    EXPECT_EQ(ReadExtent(image, deep[2]), "deep\r\n");
    EXPECT_THROW(ReadDirectory(image, "LEVEL1/MISSING"), std::runtime_error);
}

TEST_F(RealImagesTest, JolietAndXorrisoImagesCannotCarryThePathTableAtBlock18) {
    WriteSampleTree(tree);
    IsoOptions joliet;
    joliet.Joliet = true;
    joliet.RockRidge = true;
    EXPECT_THROW(MakeIso(tree, image, joliet), std::runtime_error);

    joliet.Tool = IsoTool::Xorriso;
    joliet.PathTableAtBlock18 = false;
    MakeIso(tree, image, joliet);
    const std::string bytes = ReadFile(image);
    EXPECT_EQ(uint8_t(bytes[18 * 2048]), 255) << "block 18 is the set terminator";
    const auto root = ReadDirectory(image, "/");
    ASSERT_EQ(root.size(), 5u);
    EXPECT_EQ(root[3].Name, "README.TXT;1");
    EXPECT_EQ(root[3].StampText(), "95-03-12 10:20:30");
}

TEST_F(RealImagesTest, PatchedNamesKeepTheirLengthAndTheRestOfTheRecord) {
    WriteSampleTree(tree);
    MakeIso(tree, image);
    const ImageEntry before = FindEntry(image, "README.TXT");
    const std::string hostile(
        "\x1b[2J\x07\x8e\x91\x97\xbf\x81"
        "AB",
        12);
    PatchEntryName(image, "README.TXT", hostile);
    const auto root = ReadDirectory(image, "/");
    EXPECT_EQ(root[3].Name, hostile);
    EXPECT_EQ(root[3].Extent, before.Extent);
    EXPECT_EQ(root[3].Size, before.Size);
    EXPECT_THROW(PatchEntryName(image, "SETUP.EXE", "SHORT"), std::runtime_error);
}

}  // namespace
}  // namespace orblis::testing
