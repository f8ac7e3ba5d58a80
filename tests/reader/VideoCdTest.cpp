// Video CDs and Super Video CDs as ffmpeg and vcdimager make them, through
// the real kelvar. The MPEG file of such a disc lies in track 2, in mode 2
// form 2 sectors: it is read at its disc address in every form the disc is
// kept in, and copied as the RIFF CDXA file a drive gives of it, whose data
// chunk is the image's raw sectors of the file's extent byte for byte, whose
// form 2 data is the stream vcdxrip takes out of the track, and which ffprobe
// reads as the MPEG it was made of. The disc's form 1 files are copied as
// their 2048-byte blocks, as ever; a plain image, which holds 2048 bytes of
// each sector, refuses the MPEG file.
//
// A CHD of the disc (chdman createcd) is to join the forms once CHD images
// are read: one more row of DiscForms.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "tests/fixtures/RawImages.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/VideoCds.h"
#include "tests/reader/Bytes.h"
#include "tests/reader/FormatsSample.h"
#include "tests/reader/KelvarRun.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
namespace fx = orblis::testing;
using fx::DiscTrack;
using fx::RawSectorSize;
using fx::VideoCd;
using fx::VideoCdKind;
using testing::HaveTool;
using testing::JobLineText;
using testing::RunKelvarOn;
using testing::SameBytes;

constexpr uint32_t Block = 2048;
constexpr size_t HeaderBytes = 44;
constexpr uint32_t AudioSectors = 300;
// A form 2 sector's submode bit, and the bits that say it carries video,
// audio or data; one with none of them is padding.
constexpr unsigned char SubmodeForm2 = 0x20;
constexpr unsigned char SubmodeContent = 0x0E;

std::string Le32(uint64_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(value >> shift);
    return bytes;
}

// The 2048 bytes of user data of each sector (from byte 24, after the mode 2
// subheader), as a plain image of the disc holds them.
std::string UserData(const std::string& sectors) {
    std::string data;
    for (size_t at = 0; at + RawSectorSize <= sectors.size(); at += RawSectorSize) {
        data += sectors.substr(at + 24, Block);
    }
    return data;
}

struct DiscFiles {
    std::string Sectors;  // the .bin
    std::string Plain;    // UserData of it
    testing::Extent Mpeg;
    testing::Extent Info;  // a form 1 file of track 1
    std::string InfoName;
};

const DiscFiles& FilesOf(const VideoCd& disc) {
    static std::map<const VideoCd*, DiscFiles> files;
    auto [found, added] = files.try_emplace(&disc);
    if (added) {
        DiscFiles& made = found->second;
        made.Sectors = fx::ReadFile(disc.Bin);
        made.Plain = UserData(made.Sectors);
        const bool svcd = disc.MpegPath.starts_with("MPEG2");
        made.Mpeg = testing::FindExtent(made.Plain, disc.MpegPath);
        made.Info = testing::FindExtent(made.Plain, svcd ? "SVCD/INFO.SVD" : "VCD/INFO.VCD");
        made.InfoName = svcd ? "INFO.SVD;1" : "INFO.VCD;1";
    }
    return found->second;
}

// The CDXA file of the MPEG file: the header with the attributes vcdimager
// records for it (ids 0, form 2 with read and execute for all, "XA", its
// file number: 1 on a Video CD, 0 on a Super Video CD) and its sectors.
std::string ExpectedCdxa(const VideoCd& disc) {
    const DiscFiles& files = FilesOf(disc);
    const uint64_t sectors = (static_cast<uint64_t>(files.Mpeg.size) + Block - 1) / Block;
    const std::string data = files.Sectors.substr(
        static_cast<size_t>(files.Mpeg.start) / Block * RawSectorSize, sectors * RawSectorSize);
    const char number = disc.MpegPath.starts_with("MPEG2") ? 0 : 1;
    return "RIFF" + Le32(36 + data.size()) + "CDXA" + "fmt " + Le32(16) +
           std::string("\0\0\0\0\x15\x55XA", 8) + number + std::string(7, '\0') + "data" +
           Le32(data.size()) + data;
}

// The form 2 data of a CDXA file's sectors that carry video, audio or data.
std::string Form2Stream(const std::string& cdxa) {
    std::string stream;
    for (size_t at = HeaderBytes; at + RawSectorSize <= cdxa.size(); at += RawSectorSize) {
        const auto submode = static_cast<unsigned char>(cdxa[at + 18]);
        if ((submode & SubmodeForm2) && (submode & SubmodeContent)) {
            stream += cdxa.substr(at + 24, 2324);
        }
    }
    return stream;
}

// One of the forms the disc is kept in, written into dir. With Audio, an
// audio track 3 follows the disc's tracks, after a pregap.
struct DiscForm {
    const char* Name;
    bool Audio;
    std::function<fs::path(const fs::path& dir, const VideoCd& disc, const std::string& sectors,
                           const std::vector<DiscTrack>& tracks)>
        Write;
};

// The sheet of the disc kept as 2336-byte sectors: each without its sync
// pattern and header.
fs::path WriteMode2Sheet(const fs::path& dir, const std::string& sectors,
                         const std::vector<DiscTrack>& tracks) {
    std::string cut;
    for (size_t at = 0; at < sectors.size(); at += RawSectorSize) {
        cut += sectors.substr(at + 16, RawSectorSize - 16);
    }
    fx::WriteFile(dir / "cut.bin", cut);
    const auto time = [](uint32_t frames) {
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", frames / 4500, frames / 75 % 60,
                      frames % 75);
        return std::string(text);
    };
    std::string sheet = "FILE \"cut.bin\" BINARY\n";
    for (size_t i = 0; i < tracks.size(); ++i) {
        sheet += "  TRACK 0" + std::to_string(i + 1) + " MODE2/2336\n";
        if (tracks[i].Index0 < tracks[i].Start) {
            sheet += "    INDEX 00 " + time(tracks[i].Index0) + "\n";
        }
        sheet += "    INDEX 01 " + time(tracks[i].Start) + "\n";
    }
    fx::WriteFile(dir / "cut.cue", sheet);
    return dir / "cut.cue";
}

// The disc as a CHD that chdman makes of vcdimager's sheet, with its own
// codecs (cdlz, cdzl, cdfl), whose mode 2 sectors lose and regain their
// parity.
fs::path WriteChd(const fs::path& dir, const VideoCd& disc) {
    // chdman takes a sheet's FILE names beside the sheet: the sectors are
    // linked in beside a copy of vcdimager's sheet that names them so.
    fs::create_symlink(disc.Bin, dir / "vcd.bin");
    std::string sheet = fx::ReadFile(disc.Cue);
    const size_t line = sheet.find('\n');
    sheet.replace(0, line, "FILE \"vcd.bin\" BINARY");
    fx::WriteFile(dir / "vcd.cue", sheet);
    const fs::path chd = dir / "vcd.chd";
    const std::string command = "chdman createcd -i '" + (dir / "vcd.cue").string() + "' -o '" +
                                chd.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("chdman createcd failed");
    return chd;
}

const DiscForm DiscForms[] = {
    {"VcdimagerCue", false, [](auto&, auto& disc, auto&, auto&) { return disc.Cue; }},
    {"Cue", true,
     [](auto& dir, auto&, auto& s, auto& t) { return fx::WriteDiscCue(dir, s, t, "vcd"); }},
    {"CloneCd", true,
     [](auto& dir, auto&, auto& s, auto& t) { return fx::WriteDiscCloneCd(dir, s, t, "vcd"); }},
    {"Alcohol", true,
     [](auto& dir, auto&, auto& s, auto& t) { return fx::WriteDiscAlcohol(dir, s, t, "vcd"); }},
    {"Nero", true,
     [](auto& dir, auto&, auto& s, auto& t) { return fx::WriteDiscNero(dir, s, t, "vcd"); }},
    {"Mode2Sheet2336", false,
     [](auto& dir, auto&, auto& s, auto& t) { return WriteMode2Sheet(dir, s, t); }},
    {"Chd", false, [](auto& dir, auto& disc, auto&, auto&) { return WriteChd(dir, disc); }},
    {"BareSectors", false,
     [](auto& dir, auto&, auto& s, auto&) {
         fx::WriteFile(dir / "vcd.bin", s);
         return dir / "vcd.bin";
     }},
};

struct Case {
    VideoCdKind Kind;
    const DiscForm* Form;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << (c.Kind == VideoCdKind::Svcd ? "Svcd" : "Vcd") << c.Form->Name;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const VideoCdKind kind : {VideoCdKind::Vcd2, VideoCdKind::Svcd}) {
        for (const DiscForm& form : DiscForms) cases.push_back({kind, &form});
    }
    return cases;
}

class VideoCdForms : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const std::string missing = fx::MissingVideoCdTools();
        if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
    }
};

// The MPEG file at its address in track 2, copied as CDXA; the form 1 file
// of track 1 as its blocks; a range in the pregap before track 2, and one in
// the audio track after it, refused with what lies there.
TEST_P(VideoCdForms, ServeTrackTwoAndCopyItsFormTwoFileAsCdxa) {
    const VideoCd& disc = fx::MadeVideoCd(GetParam().Kind);
    const DiscForm& form = *GetParam().Form;
    const DiscFiles& files = FilesOf(disc);
    ASSERT_GE(disc.Tracks.size(), 2u);
    ASSERT_GT(files.Mpeg.start, 0);
    ASSERT_GT(files.Info.start, 0);
    EXPECT_EQ(static_cast<uint64_t>(files.Mpeg.start) / Block, disc.Tracks[1].Start);

    std::string sectors = files.Sectors;
    std::vector<DiscTrack> tracks = disc.Tracks;
    if (form.Audio) {
        const auto end = static_cast<uint32_t>(sectors.size() / RawSectorSize);
        sectors += fx::AudioData(fx::PregapSectors + AudioSectors, 26);
        tracks.push_back(
            {true, end, end + fx::PregapSectors, end + fx::PregapSectors + AudioSectors});
    }
    fx::TempDir dir;
    const fs::path image = form.Write(dir.MakeDir("image"), disc, sectors, tracks);

    std::string job = JobLineText(files.Mpeg.start, files.Mpeg.size, disc.MpegName) +
                      JobLineText(files.Info.start, files.Info.size, files.InfoName);
    std::string errors;
    // Bare sectors have no tracks: the pregap is data to them.
    if (std::string(form.Name) != "BareSectors") {
        job += JobLineText(int64_t{tracks[1].Index0} * Block, Block, "PREGAP.DAT");
        errors += "kelvar: PREGAP.DAT: range lies in the gap before track 2\n";
    }
    if (form.Audio) {
        job += JobLineText(int64_t{tracks[2].Start + 10} * Block, 3 * Block, "MUSIC.DAT");
        errors += "kelvar: MUSIC.DAT: range lies in audio track 3\n";
    }
    const auto run = RunKelvarOn(dir / "work", image, job);
    EXPECT_EQ(run.Status, errors.empty() ? 0 : 1);
    EXPECT_EQ(run.Err, errors);
    ASSERT_EQ(run.Files.size(), 2u);
    const std::string mpegName = disc.MpegName.substr(0, disc.MpegName.size() - 2);
    ASSERT_TRUE(run.Files.contains(mpegName));
    EXPECT_TRUE(SameBytes(run.Files.at(mpegName), ExpectedCdxa(disc)));
    const std::string infoName = files.InfoName.substr(0, files.InfoName.size() - 2);
    EXPECT_EQ(run.Files.at(infoName), files.Plain.substr(static_cast<size_t>(files.Info.start),
                                                         static_cast<size_t>(files.Info.size)));
}

INSTANTIATE_TEST_SUITE_P(Discs, VideoCdForms, ::testing::ValuesIn(Cases()), [](const auto& info) {
    std::ostringstream name;
    PrintTo(info.param, &name);
    return name.str();
});

class VideoCdCopy : public ::testing::TestWithParam<VideoCdKind> {
protected:
    void SetUp() override {
        std::string missing = fx::MissingVideoCdTools();
        for (const char* tool : {"vcdxrip", "ffprobe"}) {
            if (!HaveTool(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
        }
        if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
    }
};

// What ffprobe says of a file: "FORMAT DURATION".
std::string Probe(const fs::path& file) {
    const auto run =
        fx::RunProgram({"ffprobe", "-v", "error", "-show_entries", "format=format_name,duration",
                        "-of", "default=noprint_wrappers=1:nokey=1", file.string()});
    return run.Status == 0 ? run.Out : "ffprobe failed: " + run.Err;
}

// The copy of the disc's MPEG file is what players and vcdxrip take it for:
// the stream the disc was made of, of its length.
TEST_P(VideoCdCopy, HoldsTheStreamVcdxripTakesOutAndPlaysAsTheSource) {
    const VideoCd& disc = fx::MadeVideoCd(GetParam());
    const DiscFiles& files = FilesOf(disc);
    fx::TempDir dir;
    const auto run = RunKelvarOn(dir / "work", disc.Cue,
                                 JobLineText(files.Mpeg.start, files.Mpeg.size, disc.MpegName));
    ASSERT_EQ(run.Status, 0) << run.Err;
    const fs::path copy = dir / "work" / disc.MpegName.substr(0, disc.MpegName.size() - 2);
    const std::string cdxa = fx::ReadFile(copy);

    fx::RunOptions options;
    options.WorkingDirectory = dir.MakeDir("rip");
    const auto rip =
        fx::RunProgram({"vcdxrip", "-q", "--bin-file=" + disc.Bin.string(),
                        "--cue-file=" + disc.Cue.string(), "--nofiles", "--nosegments"},
                       options);
    ASSERT_EQ(rip.Status, 0) << rip.Err;
    const std::string stream = fx::ReadFile(dir / "rip" / "avseq01.mpg");
    EXPECT_GT(stream.size(), 100'000u);
    EXPECT_TRUE(SameBytes(Form2Stream(cdxa), stream));
    EXPECT_TRUE(SameBytes(stream, fx::ReadFile(disc.Mpeg)));

    const std::string probed = Probe(copy);
    const std::string source = Probe(disc.Mpeg);
    ASSERT_TRUE(probed.starts_with("mpeg\n")) << probed;
    ASSERT_TRUE(source.starts_with("mpeg\n")) << source;
    const double duration = std::stod(probed.substr(5));
    EXPECT_NEAR(duration, std::stod(source.substr(5)), 0.05) << probed << source;
    EXPECT_NEAR(duration, 3.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Discs, VideoCdCopy,
                         ::testing::Values(VideoCdKind::Vcd2, VideoCdKind::Svcd),
                         [](const auto& info) {
                             return std::string(info.param == VideoCdKind::Svcd ? "Svcd" : "Vcd");
                         });

// A plain image of the disc holds 2048 bytes of each sector: the form 2 data
// of the MPEG file is not in it, and its copy is refused rather than made of
// the cut sectors. The form 1 file is copied as from the raw image.
TEST(VideoCdPlainImage, RefusesTheFormTwoFileAndCopiesTheOthers) {
    const std::string missing = fx::MissingVideoCdTools();
    if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
    const VideoCd& disc = fx::MadeVideoCd(VideoCdKind::Vcd2);
    const DiscFiles& files = FilesOf(disc);
    fx::TempDir dir;
    const fs::path iso = dir.Write("vcd.iso", files.Plain);
    const auto run =
        RunKelvarOn(dir / "work", iso,
                    JobLineText(files.Mpeg.start, files.Mpeg.size, disc.MpegName) +
                        JobLineText(files.Info.start, files.Info.size, files.InfoName));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err,
              "kelvar: AVSEQ01.DAT;1: form 2 data not in the image: its XA attributes mark a "
              "form 2 file, and the image holds 2048 bytes of each sector\n");
    ASSERT_EQ(run.Files.size(), 1u);
    EXPECT_EQ(run.Files.at("INFO.VCD"), files.Plain.substr(static_cast<size_t>(files.Info.start),
                                                           static_cast<size_t>(files.Info.size)));
}

}  // namespace
}  // namespace kelvar
