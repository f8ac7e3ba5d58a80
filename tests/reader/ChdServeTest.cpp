// CHD images that chdman makes from the sample .iso and from BIN/CUE sets of
// it with audio tracks, with each CD codec and without one, in hunks of the
// default size and of one frame: the reader serves exactly the bytes of the
// .iso, and every frame it decodes is the sector that chdman extractcd
// writes for it (sync pattern and P and Q parity put back, the audio in the
// byte order a CHD keeps it in).

#include <gtest/gtest.h>

#include <atomic>

#include "reader/edge/ImageFile.h"
#include "reader/images/CdEcc.h"
#include "reader/images/ChdHeader.h"
#include "reader/images/Disc.h"
#include "tests/fixtures/RawImages.h"
#include "tests/fixtures/RealImages.h"
#include "tests/fixtures/TempDir.h"
#include "tests/reader/Bytes.h"
#include "tests/reader/ChdFixtures.h"
#include "tests/reader/FormatsSample.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
namespace fx = orblis::testing;
using testing::ChdInput;
using testing::SameBytes;
using testing::Sample;

struct Case {
    std::string Name;
    ChdInput Input;
    std::string Codec;
    uint32_t HunkBytes;  // 0 for chdman's own (8 frames)
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.Name; }

std::vector<Case> Cases() {
    std::vector<Case> cases;
    const std::pair<const char*, ChdInput> inputs[] = {
        {"Iso", ChdInput::Iso}, {"CueMode1", ChdInput::CueMode1}, {"CueMode2", ChdInput::CueMode2}};
    for (const auto& [name, input] : inputs) {
        for (const char* codec : {"cdlz", "cdzl", "cdfl", "none"}) {
            cases.push_back({std::string(name) + "_" + codec, input, codec, 0});
            cases.push_back(
                {std::string(name) + "_" + codec + "_OneFrameHunks", input, codec, CdFrameBytes});
        }
    }
    return cases;
}

// The bytes of each of the track's sectors that extractcd writes.
uint32_t SectorBytes(const std::string& type) {
    if (type == "MODE1" || type == "MODE2_FORM1") return 2048;
    if (type == "MODE2" || type == "MODE2_FORM_MIX") return 2336;
    return CdSectorBytes;
}

class ChdImages : public ::testing::TestWithParam<Case> {};

TEST_P(ChdImages, ServeTheIsoAndTheFramesOfExtractcd) {
    if (!testing::HaveTool("chdman")) GTEST_SKIP() << "chdman is not installed";
    const Case& c = GetParam();
    const std::string& iso = Sample().Bytes;
    fx::TempDir dir;
    const fs::path input = testing::WriteChdInput(dir.Path(), iso, c.Input);
    const fs::path chd = dir / "game.chd";
    testing::MakeChd(input, chd, c.Codec, c.HunkBytes);
    const fs::path bin = testing::ExtractChd(chd, dir / "back.cue");

    const auto disc = OpenDisc(chd.string());
    EXPECT_EQ(disc->Size(), iso.size());
    EXPECT_TRUE(SameBytes(testing::ReadWhole(*disc), iso));
    EXPECT_TRUE(SameBytes(testing::ReadInSteps(*disc, 700'001), iso));
    EXPECT_TRUE(SameBytes(testing::ReadWhole(*OpenDisc((dir / "back.cue").string())), iso));
    EXPECT_FALSE(disc->Plain().has_value());

    const testing::OpenedChd opened(chd);
    const std::string extracted = fx::ReadFile(bin);
    uint64_t at = 0;
    for (const ChdTrack& track : opened.Tracks) {
        SCOPED_TRACE("track " + std::to_string(track.Number) + " " + track.Type);
        std::string frames(track.Frames * CdFrameBytes, '\0');
        ASSERT_EQ(
            opened.Frames->ReadAt(track.FirstFrame * CdFrameBytes, frames.data(), frames.size()),
            frames.size());
        const uint32_t bytes = SectorBytes(track.Type);
        std::string sectors;
        for (uint64_t frame = 0; frame < track.Frames; ++frame) {
            sectors.append(frames, frame * CdFrameBytes, bytes);
        }
        if (track.Type == "AUDIO") {
            for (size_t i = 0; i + 1 < sectors.size(); i += 2)
                std::swap(sectors[i], sectors[i + 1]);
        }
        ASSERT_LE(at + sectors.size(), extracted.size());
        EXPECT_TRUE(SameBytes(sectors, extracted.substr(at, sectors.size())));
        at += sectors.size();
    }
    EXPECT_EQ(at, extracted.size());
}

INSTANTIATE_TEST_SUITE_P(Chdman, ChdImages, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.Name; });

// The tracks of the multi-file set as the metadata give them: each padded to
// 4 frames in the CHD, the pregap kept in track 2's file and not in track
// 3's, and the disc addresses of extractcd's sheet.
TEST(ChdTracks, LieWhereTheSheetPutsThem) {
    if (!testing::HaveTool("chdman")) GTEST_SKIP() << "chdman is not installed";
    const std::string& iso = Sample().Bytes;
    fx::TempDir dir;
    testing::MakeChd(testing::WriteChdInput(dir.Path(), iso, ChdInput::CueMode1), dir / "g.chd");
    const testing::OpenedChd opened(dir / "g.chd");
    const uint64_t data = iso.size() / 2048;
    const uint64_t padded = (data + 3) / 4 * 4;
    ASSERT_EQ(opened.Tracks.size(), 3u);
    const ChdTrack& one = opened.Tracks[0];
    const ChdTrack& two = opened.Tracks[1];
    const ChdTrack& three = opened.Tracks[2];
    EXPECT_EQ(one.Type, "MODE1_RAW");
    EXPECT_TRUE(one.Data);
    EXPECT_EQ(one.Frames, data);
    EXPECT_EQ(one.DiscStart, 0u);
    EXPECT_EQ(two.Type, "AUDIO");
    EXPECT_FALSE(two.Data);
    EXPECT_EQ(two.FirstFrame, padded);
    EXPECT_EQ(two.Frames, fx::PregapSectors + fx::AudioSectors);
    EXPECT_EQ(two.KeptPregap, fx::PregapSectors);
    EXPECT_EQ(two.DiscStart, data + fx::PregapSectors);
    EXPECT_EQ(three.FirstFrame, padded + (fx::PregapSectors + fx::AudioSectors + 3) / 4 * 4);
    EXPECT_EQ(three.KeptPregap, 0u);
    EXPECT_EQ(three.DiscStart, data + fx::PregapSectors + fx::AudioSectors + fx::PregapSectors);
}

// chdman found the P and Q parity of the fixture's mode 1 sectors right and
// left it out of every hunk of the data track (a hunk's first byte holds a
// bit for each of its frames); the reader puts it back, as the frames test
// above shows byte for byte.
TEST(ChdParity, IsLeftOutByChdmanAndPutBack) {
    if (!testing::HaveTool("chdman")) GTEST_SKIP() << "chdman is not installed";
    const std::string& iso = Sample().Bytes;
    fx::TempDir dir;
    testing::MakeChd(testing::WriteChdInput(dir.Path(), iso, ChdInput::CueMode1), dir / "g.chd",
                     "cdzl");
    const testing::OpenedChd opened(dir / "g.chd");
    const std::string file = fx::ReadFile(dir / "g.chd");
    const uint64_t dataHunks = iso.size() / 2048 / opened.Header.FramesPerHunk();
    int compressed = 0;
    for (uint64_t hunk = 0; hunk < dataHunks; ++hunk) {
        const HunkEntry& entry = opened.Map[hunk];
        if (entry.Kind != HunkKind::Codec0) continue;
        ++compressed;
        EXPECT_EQ(static_cast<uint8_t>(file[entry.Offset]), 0xFF) << "hunk " << hunk;
    }
    EXPECT_GT(compressed, 10);

    std::string sector(RawSectorBytes, '\0');
    ASSERT_EQ(opened.Frames->ReadAt(20 * CdFrameBytes, sector.data(), sector.size()),
              sector.size());
    const std::string raw = fx::ReadFile(dir / "game (Track 1).bin");
    EXPECT_TRUE(SameBytes(sector, raw.substr(20 * RawSectorBytes, RawSectorBytes)));
}

// A file that counts the reads made of it, from any thread.
class CountedFile final : public ImageSource {
public:
    explicit CountedFile(const fs::path& path) : file_(path.string(), path.string()) {}
    uint64_t Size() const override { return file_.Size(); }
    const std::string& Shown() const override { return file_.Shown(); }
    size_t ReadAt(uint64_t offset, char* buffer, size_t count) const override {
        ++Reads;
        return file_.ReadAt(offset, buffer, count);
    }
    mutable std::atomic<uint64_t> Reads{0};

private:
    ImageFile file_;
};

// Reads that follow one another, as a copy makes them (runs of 256 frames),
// have every hunk read from the file once, decoded ahead on the workers, on a
// disc of many more hunks than the cache holds; a read elsewhere and back
// again still gives the right bytes.
TEST(ChdCache, DecodesEachHunkOfACopyOnce) {
    if (!testing::HaveTool("chdman")) GTEST_SKIP() << "chdman is not installed";
    fx::TempDir dir;
    fx::WriteFile(dir.MakeDir("tree") / "LARGE.DAT", testing::Pattern(24 << 20, 5));
    fx::IsoOptions options;
    options.Tool = fx::IsoTool::Xorriso;
    options.PathTableAtBlock18 = false;
    fx::MakeIso(dir / "tree", dir / "large.iso", options);
    const std::string iso = fx::ReadFile(dir / "large.iso");
    const fs::path chd = dir / "g.chd";
    testing::MakeChd(testing::WriteChdInput(dir.Path(), iso, ChdInput::Iso), chd, "cdzl",
                     CdFrameBytes);
    const testing::OpenedChd opened(chd);
    auto counted = std::make_unique<CountedFile>(chd);
    const CountedFile& file = *counted;
    ChdSource frames(std::move(counted), opened.Header, opened.Map);
    const uint64_t blocks = iso.size() / 2048;
    std::string run(256 * CdFrameBytes, '\0');
    std::string served;
    for (uint64_t frame = 0; frame < blocks; frame += 256) {
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(256, blocks - frame)) * CdFrameBytes;
        ASSERT_EQ(frames.ReadAt(frame * CdFrameBytes, run.data(), want), want);
        for (size_t at = 0; at < want; at += CdFrameBytes) served.append(run, at, 2048);
    }
    EXPECT_TRUE(SameBytes(served, iso));
    EXPECT_LE(file.Reads.load(), opened.Header.HunkCount);

    std::string block(2048, '\0');
    for (const uint64_t frame : {uint64_t{300}, uint64_t{17}, uint64_t{300}, blocks - 1}) {
        ASSERT_EQ(frames.ReadAt(frame * CdFrameBytes, block.data(), 2048), 2048u);
        EXPECT_EQ(block, iso.substr(frame * 2048, 2048)) << frame;
    }
}

}  // namespace
}  // namespace kelvar
