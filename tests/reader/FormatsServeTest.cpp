// Every raw-sector form, made from a real .iso, serves exactly the bytes of
// that .iso through OpenDisc, however the reads fall on the sectors.

#include <gtest/gtest.h>

#include <functional>

#include "reader/images/Disc.h"
#include "tests/fixtures/RawImages.h"
#include "tests/reader/Bytes.h"
#include "tests/reader/FormatsSample.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
namespace fx = orblis::testing;
using testing::SameBytes;
using testing::Sample;

struct Form {
    const char* Name;
    std::function<fs::path(const fs::path& dir, const std::string& iso)> Write;
    // Where the .iso's bytes lie as they are in the image, for the forms
    // that keep them so; negative for raw sectors.
    int64_t PlainBase;
};

void PrintTo(const Form& c, std::ostream* out) { *out << c.Name; }

const Form Forms[] = {
    {"MultiFileCue", [](auto& dir, auto& iso) { return fx::WriteMultiFileCue(dir, iso); }, -1},
    {"SingleFileCueMode1",
     [](auto& dir, auto& iso) { return fx::WriteSingleFileCue(dir, iso, fx::RawMode::Mode1); }, -1},
    {"SingleFileCueMode2",
     [](auto& dir, auto& iso) { return fx::WriteSingleFileCue(dir, iso, fx::RawMode::Mode2Form1); },
     -1},
    {"CookedCueAfterAudio", [](auto& dir, auto& iso) { return fx::WriteCookedCue(dir, iso); },
     100 * int64_t{fx::RawSectorSize}},
    {"CloneCd", [](auto& dir, auto& iso) { return fx::WriteCloneCd(dir, iso); }, -1},
    {"Alcohol2448", [](auto& dir, auto& iso) { return fx::WriteAlcohol(dir, iso); }, -1},
    {"AlcoholWideName",
     [](auto& dir, auto& iso) {
         return fx::WriteAlcohol(dir, iso, "wide", "ゲーム ディスク.mdf", true);
     },
     -1},
    {"NeroOldDao",
     [](auto& dir, auto& iso) { return fx::WriteNero(dir, iso, fx::NeroFooter::Old); }, -1},
    {"NeroNewDao",
     [](auto& dir, auto& iso) { return fx::WriteNero(dir, iso, fx::NeroFooter::New); }, -1},
    {"NeroOldTao",
     [](auto& dir, auto& iso) {
         return fx::WriteNero(dir, iso, fx::NeroFooter::Old, fx::NeroWriting::TrackAtOnce);
     },
     0},
    {"NeroNewTao",
     [](auto& dir, auto& iso) {
         return fx::WriteNero(dir, iso, fx::NeroFooter::New, fx::NeroWriting::TrackAtOnce);
     },
     0},
    {"BareBin", [](auto& dir, auto& iso) { return fx::WriteBareRaw(dir, iso); }, -1},
    {"BareImgWithSubchannel",
     [](auto& dir, auto& iso) { return fx::WriteBareRaw(dir, iso, "bare.img", true); }, -1},
    {"BareRawNamedIso", [](auto& dir, auto& iso) { return fx::WriteBareRaw(dir, iso, "raw.iso"); },
     -1},
    // Forms told by their content where the name says another.
    {"NeroNamedIso",
     [](auto& dir, auto& iso) {
         const auto nrg = fx::WriteNero(dir, iso, fx::NeroFooter::New);
         fs::rename(nrg, dir / "nero.iso");
         return dir / "nero.iso";
     },
     -1},
    {"PlainIsoNamedBin",
     [](auto& dir, auto& iso) {
         fx::WriteFile(dir / "plain.bin", iso);
         return dir / "plain.bin";
     },
     0},
};

class ServedBytes : public ::testing::TestWithParam<Form> {};

TEST_P(ServedBytes, AreThoseOfTheIso) {
    const std::string& iso = Sample().Bytes;
    fx::TempDir dir;
    const fs::path image = GetParam().Write(dir.Path(), iso);
    const auto disc = OpenDisc(image.string());

    EXPECT_EQ(disc->Size(), iso.size());
    EXPECT_TRUE(SameBytes(testing::ReadWhole(*disc), iso));
    // Reads that start and end inside blocks, and that cross read batches.
    EXPECT_TRUE(SameBytes(testing::ReadInSteps(*disc, 1000), iso));
    EXPECT_TRUE(SameBytes(testing::ReadInSteps(*disc, 700'001), iso));

    char byte = 0;
    EXPECT_EQ(disc->Read(iso.size(), &byte, 1), 0u);
    std::string tail(10, '\0');
    EXPECT_EQ(disc->Read(iso.size() - 3, tail.data(), tail.size()), 3u);
    EXPECT_EQ(tail.substr(0, 3), iso.substr(iso.size() - 3));

    const auto plain = disc->Plain();
    ASSERT_EQ(plain.has_value(), GetParam().PlainBase >= 0);
    if (plain) {
        EXPECT_EQ(plain->Base, static_cast<uint64_t>(GetParam().PlainBase));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ServedBytes, ::testing::ValuesIn(Forms),
                         [](const auto& info) { return std::string(info.param.Name); });

// A sheet names its files in other letter cases than the disk has them, with
// the folders of the machine it was made on; a MOTOROLA file holds the data
// track with the bytes of each 16-bit word swapped.
TEST(CueSheetFiles, AreFoundAndReadAsTheSheetSays) {
    const std::string& iso = Sample().Bytes;
    fx::TempDir dir;
    std::string raw = fx::RawDataTrack(iso, fx::RawMode::Mode1);
    dir.Write("Disc/GAME.BIN", raw);
    for (size_t i = 0; i + 1 < raw.size(); i += 2) std::swap(raw[i], raw[i + 1]);
    dir.Write("swapped.bin", raw);

    struct Case {
        const char* Sheet;
    };
    const Case cases[] = {
        {"FILE \"disc\\game.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"},
        {"FILE \"C:\\Rips\\Disc\\Game.Bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"},
        {"file Disc/GAME.BIN binary\n  track 1 mode1/2352\n  index 1 00:00:00\n"},
        {"\xEF\xBB\xBFREM made by hand\r\nFILE \"swapped.bin\" MOTOROLA\r\n"
         "TRACK 01 MODE1/2352\r\nINDEX 01 00:00:00\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sheet);
        const auto sheet = dir.Write("sheet.cue", c.Sheet);
        const auto disc = OpenDisc(sheet.string());
        EXPECT_TRUE(SameBytes(testing::ReadWhole(*disc), iso));
    }
}

// Only the files of the data track are opened: a sheet whose audio files
// are gone (converted, or never copied) still serves the data track.
TEST(CueSheetFiles, MissingAudioFilesDoNotMatter) {
    const std::string& iso = Sample().Bytes;
    fx::TempDir dir;
    const auto cue = fx::WriteMultiFileCue(dir.Path(), iso);
    fs::remove(dir / "game (Track 2).bin");
    fs::remove(dir / "game (Track 3).bin");
    EXPECT_TRUE(SameBytes(testing::ReadWhole(*OpenDisc(cue.string())), iso));
}

// A data track whose sheet goes on into a second file before the next track
// begins is served across both files.
TEST(CueSheetFiles, TrackGoesOnIntoTheNextFile) {
    const std::string& iso = Sample().Bytes;
    fx::TempDir dir;
    const std::string raw = fx::RawDataTrack(iso, fx::RawMode::Mode1);
    const size_t half = (raw.size() / fx::RawSectorSize / 2) * fx::RawSectorSize;
    dir.Write("a.bin", raw.substr(0, half));
    dir.Write("b.bin", raw.substr(half) + fx::AudioData(fx::AudioSectors, 1));
    const uint32_t audio = static_cast<uint32_t>((raw.size() - half) / fx::RawSectorSize);
    char time[16];
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", audio / 4500, audio / 75 % 60, audio % 75);
    const auto sheet = dir.Write("split.cue",
                                 "FILE a.bin BINARY\nTRACK 01 MODE1/2352\n"
                                 "INDEX 01 00:00:00\nFILE b.bin BINARY\n"
                                 "TRACK 02 AUDIO\nINDEX 01 " +
                                     std::string(time) + "\n");
    // The start of b.bin belongs to track 2 by the rule of first marks, so the
    // sheet must say the track goes on there: with INDEX 02 of track 1.
    const auto onward = dir.Write("onward.cue",
                                  "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
                                  "FILE b.bin BINARY\nINDEX 02 00:00:00\nTRACK 02 AUDIO\n"
                                  "INDEX 01 " +
                                      std::string(time) + "\n");
    EXPECT_EQ(OpenDisc(sheet.string())->Size(), half / fx::RawSectorSize * 2048);
    const auto disc = OpenDisc(onward.string());
    EXPECT_TRUE(SameBytes(testing::ReadWhole(*disc), iso));
    EXPECT_TRUE(SameBytes(testing::ReadInSteps(*disc, 3000), iso));
    EXPECT_FALSE(disc->Plain().has_value());
}

}  // namespace
}  // namespace kelvar
