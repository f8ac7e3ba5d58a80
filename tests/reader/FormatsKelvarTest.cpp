// The real kelvar, given KELVAR_DISC naming an image in a raw-sector form,
// leaves the same dump and copies, and says the same, as with the .iso that
// the image was made from; an image it cannot serve is named in its message.

#include <gtest/gtest.h>

#include <map>

#include "tests/fixtures/RawImages.h"
#include "tests/fixtures/TestNames.h"
#include "tests/reader/Bytes.h"
#include "tests/reader/FormatsSample.h"
#include "tests/reader/KelvarRun.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
namespace fx = orblis::testing;
using testing::JobLineText;
using testing::SameBytes;
using testing::Sample;

using Outcome = testing::FormOutcome;

Outcome RunKelvar(const fs::path& work, const fs::path& disc, const std::string& job) {
    return testing::RunKelvarOn(work, disc, job);
}

// The dump of the volume descriptors, two files of the sample tree, a range
// that begins and ends inside blocks, the whole disc, and a range past its
// data (an error for that line alone, which writes no file).
std::string SampleJob() {
    const auto big = fx::FindEntry(Sample().Iso, "BIG.DAT");
    const auto readme = fx::FindEntry(Sample().Iso, "README.TXT");
    const int64_t size = static_cast<int64_t>(Sample().Bytes.size());
    return JobLineText(32808, 4096, "orblis$.dat") +
           JobLineText(int64_t{big.Extent} * 2048, big.Size, "BIG.DAT;1") +
           JobLineText(int64_t{readme.Extent} * 2048, readme.Size, "README.TXT;1") +
           JobLineText(12345, 1'000'001, "ODD.DAT") + JobLineText(0, size, "WHOLE.DAT") +
           JobLineText(size - 100, 1000, "PAST.DAT");
}

class KelvarOnForm : public ::testing::TestWithParam<const char*> {};

TEST_P(KelvarOnForm, CopiesWhatItCopiesFromTheIso) {
    const std::string& iso = Sample().Bytes;
    fx::TempDir dir;
    const std::string form = GetParam();
    fs::create_directories(dir / "image");
    fs::path image;
    if (form == "cue") image = fx::WriteMultiFileCue(dir / "image", iso);
    if (form == "mode2cue")
        image = fx::WriteSingleFileCue(dir / "image", iso, fx::RawMode::Mode2Form1);
    if (form == "ccd") image = fx::WriteCloneCd(dir / "image", iso);
    if (form == "mds") image = fx::WriteAlcohol(dir / "image", iso);
    if (form == "nrg") image = fx::WriteNero(dir / "image", iso, fx::NeroFooter::New);
    if (form == "tao") {
        image =
            fx::WriteNero(dir / "image", iso, fx::NeroFooter::Old, fx::NeroWriting::TrackAtOnce);
    }
    if (form == "bin") image = fx::WriteBareRaw(dir / "image", iso);
    ASSERT_FALSE(image.empty());

    const Outcome fromIso = RunKelvar(dir / "iso", Sample().Iso, SampleJob());
    const Outcome fromForm = RunKelvar(dir / "form", image, SampleJob());
    EXPECT_EQ(fromIso.Status, 1);
    EXPECT_EQ(fromIso.Err, "kelvar: PAST.DAT: range past the end of the disc\n");
    EXPECT_EQ(fromForm.Status, fromIso.Status);
    // Past the data track lies the pregap of the audio track that follows
    // it, in every form but the bare sectors.
    EXPECT_EQ(fromForm.Err, form == "bin"
                                ? fromIso.Err
                                : "kelvar: PAST.DAT: range lies in the gap before track 2\n");
    ASSERT_EQ(fromIso.Files.size(), 5u);
    for (const auto& [name, bytes] : fromIso.Files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fromForm.Files.contains(name));
        EXPECT_TRUE(SameBytes(fromForm.Files.at(name), bytes));
    }
    EXPECT_TRUE(SameBytes(fromIso.Files.at("WHOLE.DAT"), iso));
}

INSTANTIATE_TEST_SUITE_P(Forms, KelvarOnForm,
                         ::testing::Values("cue", "mode2cue", "ccd", "mds", "nrg", "tao", "bin"),
                         fx::PrintedName());

// kelvar puts its name before the reader's text: an image that cannot be
// opened fails every line, and a sector of no data fails the line that
// reads it while the others are done.
TEST(KelvarOnBadImages, NamesTheImageOrTheSector) {
    const std::string& iso = Sample().Bytes;
    fx::TempDir dir;
    fs::create_directories(dir / "image");
    const auto cue = fx::WriteMultiFileCue(dir / "image", iso);
    fs::remove(dir / "image" / "game (Track 1).bin");
    const Outcome missing = RunKelvar(dir / "missing", cue, JobLineText(0, 2048, "A.DAT"));
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(missing.Err,
              "kelvar: " + cue.string() + ": track 1 file \"game (Track 1).bin\" not found\n");
    EXPECT_TRUE(missing.Files.empty());

    const auto single = fx::WriteSingleFileCue(dir / "image", iso, fx::RawMode::Mode2Form1);
    std::string bin = fx::ReadFile(dir / "image" / "single.bin");
    bin.replace(20 * fx::RawSectorSize, fx::RawSectorSize,
                fx::Form2Sector(20, std::string(2324, 'v')));
    fx::WriteFile(dir / "image" / "single.bin", bin);
    const Outcome form2 = RunKelvar(
        dir / "form2", single,
        JobLineText(0, 20 * 2048, "BEFORE.DAT") + JobLineText(19 * 2048 + 100, 4096, "ODD.DAT") +
            JobLineText(19 * 2048, 4096, "ACROSS.DAT") + JobLineText(21 * 2048, 2048, "AFTER.DAT"));
    EXPECT_EQ(form2.Status, 1);
    // A range that is no file's extent cannot be copied as whole sectors.
    EXPECT_EQ(form2.Err, "kelvar: ODD.DAT: sector 20 is mode 2 form 2\n");
    EXPECT_EQ(form2.Files.size(), 3u);
    EXPECT_EQ(form2.Files.at("BEFORE.DAT"), iso.substr(0, 20 * 2048));
    EXPECT_EQ(form2.Files.at("AFTER.DAT"), iso.substr(21 * 2048, 2048));
    // A file's extent that holds a form 2 sector, which no record marks, is
    // the CDXA file of its sectors: the form 1 sector in its place, the
    // attributes of an interleaved file (form 2, interleaved) and the file
    // number of the form 2 sector's subheader.
    EXPECT_EQ(form2.Files.at("ACROSS.DAT"),
              std::string("RIFF\x84\x12\0\0CDXAfmt \x10\0\0\0\0\0\0\0\x30\0XA\0", 29) +
                  std::string(7, '\0') + "data" + std::string("\x60\x12\0\0", 4) +
                  bin.substr(19 * fx::RawSectorSize, 2 * fx::RawSectorSize));
}

// Whatever bytes an image, its sheet or its path holds, kelvar's line on
// standard error holds no control byte: they are written as \xNN.
TEST(KelvarOnBadImages, WritesNoControlByteOfTheImage) {
    fx::TempDir dir;
    const fs::path image = dir.MakeDir("image");
    const struct {
        fs::path Disc;
        std::string Error;  // after "kelvar: <disc>: "
    } cases[] = {
        {dir.Write("image/title.ccd", "[Entry \x1b]0;PWNED\x07]\r\nPoint=1\r\n"),
         "[ENTRY \\x1B]0;PWNED\\x07] needs a Point and a Control"},
        {dir.Write("image/title.cue",
                   "FILE \"\x1b]0;PWNED\x07.bin\" BINARY\nTRACK 01 MODE1/2352\n"
                   "INDEX 01 00:00:00\n"),
         "track 1 file \"\\x1B]0;PWNED\\x07.bin\" not found"},
        {image / "\x1b]0;PWNED\x07.iso", "No such file or directory"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunKelvar(dir / "work", c.Disc, JobLineText(0, 2048, "A.DAT"));
        EXPECT_EQ(outcome.Status, 1);
        std::string shownDisc = c.Disc.string();
        const size_t escape = shownDisc.find('\x1b');
        if (escape != std::string::npos) shownDisc.replace(escape, 1, "\\x1B");
        if (const size_t bell = shownDisc.find('\x07'); bell != std::string::npos) {
            shownDisc.replace(bell, 1, "\\x07");
        }
        EXPECT_EQ(outcome.Err, "kelvar: " + shownDisc + ": " + c.Error + "\n");
        EXPECT_EQ(outcome.Err.find_first_of("\x1b\x07\r"), std::string::npos);
    }
}

}  // namespace
}  // namespace kelvar
