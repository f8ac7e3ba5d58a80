// A CD-Extra: audio in the first session, the data track in the second, its
// ISO 9660 tree counting its blocks from the start of the disc. In every form
// that keeps sessions, the reader serves the disc as a drive does: each block
// at its disc address, the volume descriptors of the data session at blocks
// 16 to 18, and an error for a block of audio or of the gap between the
// sessions that says which it is. The same tree written as a plain image
// gives the same dumps and copies through the real kelvar.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "reader/images/Disc.h"
#include "tests/fixtures/IsoBuilder.h"
#include "tests/fixtures/RawImages.h"
#include "tests/fixtures/RealImages.h"
#include "tests/fixtures/TempDir.h"
#include "tests/reader/Bytes.h"
#include "tests/reader/FormatsSample.h"
#include "tests/reader/KelvarRun.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
namespace fx = orblis::testing;
using fx::CdExtraStart;
using testing::JobLineText;
using testing::ReadError;
using testing::RunKelvarOn;
using testing::SameBytes;

constexpr uint32_t Block = 2048;
constexpr uint32_t Root = CdExtraStart + 20;
constexpr uint32_t Video = Root + 1;
constexpr uint32_t Readme = Root + 2;
constexpr uint32_t Big = Root + 3;
constexpr uint32_t BigSize = 600'001;  // crosses several of the reader's batches
constexpr uint32_t Clip = Big + (BigSize + Block - 1) / Block;
constexpr uint32_t ClipSize = 10'000;

const std::string ReadmeText = "Put the disc in a CD player for the music.\r\n";

// The disc of the CD-Extra as a drive serves it, built record by record: the
// root and everything in it at blocks after CdExtraStart, the descriptors and
// the path table of block 18 at blocks 16 to 18 and at the session's own
// blocks 16 to 18.
const std::string& TreeDisc() {
    static const std::string disc = [] {
        fx::ImageBuilder image;
        image.VolumeIdentifier("CD_EXTRA").Root(Root, Block);
        image.Directory(Root, fx::DirectoryBuilder()
                                  .Add(fx::SelfRecord(Root, Block))
                                  .Add(fx::ParentRecord(Root, Block))
                                  .Add(fx::Record("BIG.DAT;1", Big, BigSize))
                                  .Add(fx::Record("README.TXT;1", Readme, ReadmeText.size()))
                                  .Add(fx::DirectoryRecord("VIDEO", Video, Block)));
        image.Directory(Video, fx::DirectoryBuilder()
                                   .Add(fx::SelfRecord(Video, Block))
                                   .Add(fx::ParentRecord(Root, Block))
                                   .Add(fx::Record("CLIP.MPG;1", Clip, ClipSize)));
        image.Block(Readme, ReadmeText);
        image.Block(Big, testing::Pattern(BigSize, 31));
        image.Block(Clip, testing::Pattern(ClipSize, 32));
        // The session's own blocks 16 to 18 hold the descriptors too.
        return fx::CdExtraDisc(fx::SessionTrack(image.Build()));
    }();
    return disc;
}

// A second session made by genisoimage for its place on the disc (-C), with
// Joliet and Rock Ridge, as a drive serves it.
const std::string& ToolDisc() {
    static fx::TempDir dir;
    static const std::string disc = [] {
        fx::WriteFile(dir.MakeDir("tree") / "README.TXT", ReadmeText);
        fx::WriteFile(dir.MakeDir("tree/VIDEO") / "CLIP.MPG", testing::Pattern(ClipSize, 32));
        fx::WriteFile(dir / "tree" / "BIG.DAT", testing::Pattern(BigSize, 31));
        const auto made = fx::RunProgram({"genisoimage", "-quiet", "-J", "-R", "-C",
                                          "0," + std::to_string(CdExtraStart), "-o",
                                          (dir / "session.iso").string(), (dir / "tree").string()});
        if (made.Status != 0) throw std::runtime_error("genisoimage: " + made.Err);
        return fx::CdExtraDisc(fx::ReadFile(dir / "session.iso"));
    }();
    return disc;
}

struct Form {
    const char* Name;
    std::function<fs::path(const fs::path& dir, const std::string& disc)> Write;
};

void PrintTo(const Form& c, std::ostream* out) { *out << c.Name; }

const Form Forms[] = {
    {"CueTrackFiles",
     [](auto& dir, auto& disc) {
         return fx::WriteCdExtraCue(dir, disc, fx::CdExtraSheet::TrackFiles);
     }},
    {"CueOneFileAndGap",
     [](auto& dir, auto& disc) {
         return fx::WriteCdExtraCue(dir, disc, fx::CdExtraSheet::OneFileAndGap);
     }},
    {"CueOneFile",
     [](auto& dir, auto& disc) {
         return fx::WriteCdExtraCue(dir, disc, fx::CdExtraSheet::OneFile);
     }},
    {"CloneCd", [](auto& dir, auto& disc) { return fx::WriteCdExtraCloneCd(dir, disc); }},
    {"Alcohol", [](auto& dir, auto& disc) { return fx::WriteCdExtraAlcohol(dir, disc); }},
    {"NeroTrackAtOnce",
     [](auto& dir, auto& disc) {
         return fx::WriteCdExtraNero(dir, disc, fx::NeroWriting::TrackAtOnce);
     }},
    {"NeroDiscAtOnce",
     [](auto& dir, auto& disc) {
         return fx::WriteCdExtraNero(dir, disc, fx::NeroWriting::DiscAtOnce);
     }},
};

class LaterSession : public ::testing::TestWithParam<Form> {};

TEST_P(LaterSession, IsServedAtItsDiscAddresses) {
    for (const std::string* disc : {&TreeDisc(), &ToolDisc()}) {
        SCOPED_TRACE(disc == &TreeDisc() ? "record by record" : "genisoimage");
        fx::TempDir dir;
        const auto opened = OpenDisc(GetParam().Write(dir.Path(), *disc).string());
        ASSERT_EQ(opened->Size(), disc->size());
        const uint64_t start = uint64_t{CdExtraStart} * Block;
        std::string data(disc->size() - start, '\0');
        ASSERT_EQ(opened->Read(start, data.data(), data.size()), data.size());
        EXPECT_TRUE(SameBytes(data, disc->substr(start)));
        std::string descriptors(3 * Block, '\0');
        ASSERT_EQ(opened->Read(16 * Block, descriptors.data(), descriptors.size()),
                  descriptors.size());
        EXPECT_TRUE(SameBytes(descriptors, disc->substr(16 * Block, 3 * Block)));
        // The volume descriptor dump a browser asks for, across the blocks.
        std::string dump(4096, '\0');
        ASSERT_EQ(opened->Read(32808, dump.data(), dump.size()), dump.size());
        EXPECT_EQ(dump, disc->substr(32808, 4096));

        EXPECT_EQ(ReadError(*opened, 0, 100), "range lies in audio track 1");
        EXPECT_EQ(ReadError(*opened, 15 * Block, 2 * Block), "range lies in audio track 1");
        EXPECT_EQ(ReadError(*opened, 19 * Block, 1), "range lies in audio track 1");
        // The audio ends at sector 300; the lead-out, the lead-in and the
        // data track's pregap follow.
        EXPECT_EQ(ReadError(*opened, uint64_t{fx::AudioSectors} * Block, 1),
                  "range lies in the gap before track 2");
        EXPECT_EQ(ReadError(*opened, start - 1, 2), "range lies in the gap before track 2");
        EXPECT_FALSE(opened->Plain().has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, LaterSession, ::testing::ValuesIn(Forms),
                         [](const auto& info) { return std::string(info.param.Name); });

// What a browser asks of the disc: the volume descriptor dump, the root it
// names (at block 18), a subdirectory, and copies of the files.
TEST_P(LaterSession, BrowsesAndCopiesAsThePlainImageOfItsTree) {
    fx::TempDir dir;
    const fs::path plain = dir / "plain.iso";
    fx::WriteFile(plain, TreeDisc());
    const std::string& disc = TreeDisc();
    // The path table of block 18 names the root, as the browser reads it.
    ASSERT_EQ(disc.substr(18 * Block + 2, 4), fx::Le32(Root));
    const std::string job =
        JobLineText(32808, 4096, "orblis$.dat") +
        JobLineText(int64_t{Root} * Block, Block, "ROOT.DAT") +
        JobLineText(int64_t{Video} * Block, Block, "VIDEO.DAT") +
        JobLineText(int64_t{Readme} * Block, ReadmeText.size(), "README.TXT;1") +
        JobLineText(int64_t{Big} * Block, BigSize, "BIG.DAT;1") +
        JobLineText(int64_t{Clip} * Block, ClipSize, "CLIP.MPG;1");
    fs::create_directories(dir / "image");
    const fs::path image = GetParam().Write(dir / "image", disc);

    const auto fromPlain = RunKelvarOn(dir / "plain", plain, job);
    const auto fromImage = RunKelvarOn(dir / "image-work", image, job);
    EXPECT_EQ(fromPlain.Status, 0) << fromPlain.Err;
    EXPECT_EQ(fromImage.Status, 0) << fromImage.Err;
    ASSERT_EQ(fromPlain.Files.size(), 6u);
    for (const auto& [name, bytes] : fromPlain.Files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fromImage.Files.contains(name));
        EXPECT_TRUE(SameBytes(fromImage.Files.at(name), bytes));
    }
    EXPECT_EQ(fromImage.Files.at("README.TXT"), ReadmeText);
    EXPECT_EQ(fromImage.Files.at("orblis$.dat").substr(0, 8), "CD_EXTRA");

    const auto check = RunKelvarOn(dir / "check", image, "", {"--check"});
    EXPECT_EQ(check.Status, 0) << check.Err;
}

// A disc whose data is in its first session is served as before: its first
// data track from the track's own block 0, whatever sessions follow.
TEST(Sessions, DataInTheFirstSessionIsServedFromItsTrack) {
    const std::string& iso = testing::Sample().Bytes;
    fx::TempDir dir;
    const std::string raw = fx::RawDataTrack(iso, fx::RawMode::Mode1);
    dir.Write("data.bin", raw);
    dir.Write("audio.bin", fx::AudioData(fx::AudioSectors, 1));
    const auto sheet = dir.Write("first.cue",
                                 "REM SESSION 01\nFILE data.bin BINARY\nTRACK 01 MODE1/2352\n"
                                 "INDEX 01 00:00:00\nREM SESSION 02\nFILE audio.bin BINARY\n"
                                 "TRACK 02 AUDIO\nINDEX 01 00:00:00\n");
    const auto disc = OpenDisc(sheet.string());
    EXPECT_TRUE(SameBytes(testing::ReadWhole(*disc), iso));
}

// Where a sheet of a later session cannot say where that session begins.
TEST(Sessions, ASheetWhoseAddressesCannotBeCountedIsRefused) {
    fx::TempDir dir;
    const auto track = fx::WriteCdExtraCue(dir.Path(), TreeDisc(), fx::CdExtraSheet::TrackFiles);
    fs::remove(dir / "cdx (Track 1).bin");
    try {
        OpenDisc(track.string());
        ADD_FAILURE() << "opened";
    } catch (const DiscError& error) {
        EXPECT_EQ(std::string(error.what()),
                  track.string() + ": track 1 file \"cdx (Track 1).bin\" not found");
    }
}

}  // namespace
}  // namespace kelvar
