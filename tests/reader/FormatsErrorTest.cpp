// Images that cannot be served: each is refused with a text that names the
// image and says what is wrong, and a sector without data of the track fails
// the read that reaches it. Hostile descriptors (offsets, sizes and counts out
// of range) end in the same clean refusal.

#include <gtest/gtest.h>

#include <functional>

#include "reader/images/Disc.h"
#include "tests/fixtures/RawImages.h"
#include "tests/reader/FormatsSample.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
namespace fx = orblis::testing;
using testing::Sample;

// Writes bytes over the file at path from offset on.
void Patch(const fs::path& path, uint64_t offset, const std::string& bytes) {
    std::string content = fx::ReadFile(path);
    if (content.size() < offset + bytes.size()) content.resize(offset + bytes.size(), '\0');
    content.replace(offset, bytes.size(), bytes);
    fx::WriteFile(path, content);
}

void Cut(const fs::path& path, uint64_t size) { fs::resize_file(path, size); }

std::string Le32(uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

std::string Be32(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string OpenError(const fs::path& image) {
    try {
        OpenDisc(image.string());
    } catch (const DiscError& error) {
        return error.what();
    }
    return "(opened)";
}

uint32_t Blocks() { return static_cast<uint32_t>(Sample().Bytes.size() / 2048); }

struct Case {
    const char* Name;
    // Writes the image into dir and returns the path to open.
    std::function<fs::path(const fx::TempDir& dir)> Make;
    // The text after "<path>: ", given the path.
    std::function<std::string(const fs::path& image)> Error;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.Name; }

const char* const Track1 = "FILE \"game (Track 1).bin\" BINARY\nTRACK 01 MODE1/2352\n";

fs::path Sheet(const fx::TempDir& dir, const std::string& text) {
    return dir.Write("game.cue", text);
}

const Case Cases[] = {
    // Cue sheets.
    {"CueFileMissing",
     [](auto& dir) { return Sheet(dir, std::string(Track1) + "INDEX 01 00:00:00\n"); },
     [](const fs::path&) { return "track 1 file \"game (Track 1).bin\" not found"; }},
    // Names keep their UTF-8 and lose every other byte to an escape.
    {"CueFileNameShownSafely",
     [](auto& dir) {
         return Sheet(dir,
                      "FILE \"ゲーム\x83Q\xC2\x9B[2J.bin\" BINARY\nTRACK 01 MODE1/2352\n"
                      "INDEX 01 00:00:00\n");
     },
     [](const fs::path&) { return "track 1 file \"ゲーム\\x83Q\\xC2\\x9B[2J.bin\" not found"; }},
    // A name that climbs out of the sheet's folder is refused, even where the
    // file it names is there to be read.
    {"CueFileOutsideTheFolder",
     [](auto& dir) {
         fx::WriteBareRaw(dir.MakeDir("secret"), Sample().Bytes, "outside.bin");
         return dir.Write("rips/disc/game.cue",
                          "FILE \"../../secret/outside.bin\" BINARY\nTRACK 01 MODE1/2352\n"
                          "INDEX 01 00:00:00\n");
     },
     [](const fs::path&) {
         return "track 1 file \"../../secret/outside.bin\" lies outside the sheet's folder";
     }},
    {"CueFileOutsideTheFolderByBackslashes",
     [](auto& dir) {
         fx::WriteBareRaw(dir.MakeDir("secret"), Sample().Bytes, "outside.bin");
         return dir.Write("rips/game.cue",
                          "FILE \"C:disc\\..\\..\\secret\\outside.bin\" BINARY\n"
                          "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
     },
     [](const fs::path&) {
         return "track 1 file \"C:disc\\x5C..\\x5C..\\x5Csecret\\x5Coutside.bin\" lies "
                "outside the sheet's folder";
     }},
    {"CueNoDataTrack",
     [](auto& dir) {
         dir.Write("a.bin", fx::AudioData(10, 1));
         return Sheet(dir,
                      "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                      "TRACK 02 AUDIO\nINDEX 01 00:00:05\n");
     },
     [](const fs::path&) { return "no data track"; }},
    {"CueBadTrackMode",
     [](auto& dir) { return Sheet(dir, "FILE a.bin BINARY\nTRACK 01 MODE3/2352\n"); },
     [](const fs::path&) { return "line 2: unknown track mode \"MODE3/2352\""; }},
    {"CueTrackBeforeFile", [](auto& dir) { return Sheet(dir, "TRACK 01 MODE1/2352\n"); },
     [](const fs::path&) { return "line 1: TRACK before any FILE"; }},
    {"CueBadTime",
     [](auto& dir) { return Sheet(dir, std::string(Track1) + "INDEX 01 00:60:00\n"); },
     [](const fs::path&) { return "line 3: bad time \"00:60:00\""; }},
    {"CueIndexesBackwards",
     [](auto& dir) {
         return Sheet(dir, std::string(Track1) +
                               "INDEX 01 00:00:00\nTRACK 02 AUDIO\n"
                               "INDEX 00 00:10:00\nINDEX 01 00:09:00\n");
     },
     [](const fs::path&) { return "line 6: INDEX 01 lies before the mark above it"; }},
    {"CueNoIndex01",
     [](auto& dir) { return Sheet(dir, std::string(Track1) + "INDEX 00 00:00:00\n"); },
     [](const fs::path&) { return "track 1 has no INDEX 01"; }},
    {"CueUnterminatedQuote", [](auto& dir) { return Sheet(dir, "FILE \"game.bin BINARY\n"); },
     [](const fs::path&) { return "line 1: unterminated quoted name"; }},
    {"CueUnknownType", [](auto& dir) { return Sheet(dir, "FILE game.bin ISO\n"); },
     [](const fs::path&) { return "line 1: unknown file type \"ISO\""; }},
    {"CueBinaryGarbage",
     [](auto& dir) { return Sheet(dir, std::string("\x7F\x01\x1B[2J rest", 10)); },
     [](const fs::path&) { return "line 1: unknown command \"\\x7F\\x01\\x1B[2J\""; }},
    {"CueEmpty", [](auto& dir) { return Sheet(dir, "REM nothing here\r\n\r\n"); },
     [](const fs::path&) { return "no TRACK lines"; }},
    {"CueTooLarge", [](auto& dir) { return Sheet(dir, std::string((1 << 20) + 1, ' ')); },
     [](const fs::path&) { return "cue sheet is larger than 1048576 bytes"; }},
    {"CueDataTrackInWave",
     [](auto& dir) {
         dir.Write("a.wav", "RIFF");
         return Sheet(dir, "FILE a.wav WAVE\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
     },
     [](const fs::path&) {
         return "track 1 file \"a.wav\" is WAVE, which holds no MODE1/2352 sectors";
     }},
    {"CueTruncatedBeforeNextTrack",
     [](auto& dir) {
         const auto path = fx::WriteSingleFileCue(dir.Path(), Sample().Bytes, fx::RawMode::Mode1);
         Cut(dir / "single.bin", 100 * uint64_t{fx::RawSectorSize});
         return path;
     },
     [](const fs::path&) {
         return "file \"single.bin\" is truncated: track 1 needs " + std::to_string(Blocks()) +
                " sectors of 2352 bytes from byte 0 but the file holds 100";
     }},
    {"CueTruncatedInASector",
     [](auto& dir) {
         const auto path = fx::WriteMultiFileCue(dir.Path(), Sample().Bytes);
         Cut(dir / "game (Track 1).bin", 100 * uint64_t{fx::RawSectorSize} + 1000);
         return path;
     },
     [](const fs::path&) {
         return "file \"game (Track 1).bin\" is truncated: its last sector holds 1000 of 2352 "
                "bytes";
     }},

    // Images without a sheet, and kinds that are not read.
    {"BareTruncated",
     [](auto& dir) {
         const auto path = fx::WriteBareRaw(dir.Path(), Sample().Bytes);
         Cut(path, 10 * uint64_t{fx::RawSectorSize} + 1000);
         return path;
     },
     [](const fs::path&) {
         return "the image is truncated: its last sector holds 1000 of 2352 bytes";
     }},
    {"UnknownKind", [](auto& dir) { return dir.Write("notes.img", std::string(40000, 'x')); },
     [](const fs::path&) {
         return "not a disc image of a known kind: no sync pattern of raw sectors at its start "
                "and no ISO 9660 volume descriptor";
     }},
    {"ZipNamedIso",
     [](auto& dir) { return dir.Write("game.iso", std::string("PK\x03\x04", 4) + "rest"); },
     [](const fs::path&) {
         return "a zip archive, not a disc image; unpack the image from it first";
     }},
    {"DiscJuggler", [](auto& dir) { return dir.Write("game.cdi", "x"); },
     [](const fs::path&) {
         return "DiscJuggler CDI images are not read; convert it to BIN/CUE or ISO first";
     }},
    // Taken by its tag whatever its name.
    {"ChdUnderAnotherName",
     [](auto& dir) { return dir.Write("game.bin", std::string("MComprHD\0\0\0\x7C", 12)); },
     [](const fs::path&) {
         return "the CHD header is cut short: 4 bytes at byte 12 lie past its end at 12";
     }},

    // CloneCD.
    {"CloneCdImageMissing",
     [](auto& dir) {
         const auto path = fx::WriteCloneCd(dir.Path(), Sample().Bytes);
         fs::remove(dir / "clone.img");
         return path;
     },
     [](const fs::path&) { return "image file \"clone.img\" not found"; }},
    {"CloneCdScrambled",
     [](auto& dir) {
         return dir.Write("clone.ccd", "[Disc]\nDataTracksScrambled=1\n[Entry 0]\nPoint=1\n");
     },
     [](const fs::path&) { return "the data tracks are scrambled"; }},
    {"CloneCdNoDataTrack",
     [](auto& dir) {
         return dir.Write("clone.ccd", "[Entry 0]\nPoint=0x01\nControl=0x00\nPLBA=0\n");
     },
     [](const fs::path&) { return "no data track"; }},
    {"CloneCdBadValue",
     [](auto& dir) {
         return dir.Write("clone.ccd", "[Entry 0]\nPoint=0x01\nControl=0x04\nPLBA=1e9\n");
     },
     [](const fs::path&) { return "[ENTRY 0] PLBA has the bad value \"1e9\""; }},
    {"CloneCdHugeAddress",
     [](auto& dir) {
         return dir.Write("clone.ccd", "[Entry 0]\nPoint=0x01\nControl=0x04\nPLBA=999999999\n");
     },
     [](const fs::path&) { return "[ENTRY 0] PLBA has the bad value \"999999999\""; }},
    {"CloneCdOverlongNumber",
     [](auto& dir) {
         return dir.Write("clone.ccd", "[Entry 0]\nPoint=0x01\nControl=0x04\nPLBA=" +
                                           std::string(30, '9') + "\n");
     },
     [](const fs::path&) {
         return "[ENTRY 0] PLBA has the bad value \"" + std::string(30, '9') + "\"";
     }},
    // Section names and values of the descriptor reach a message escaped.
    {"CloneCdControlBytesInASection",
     [](auto& dir) { return dir.Write("clone.ccd", "[Entry \x1b]0;PWNED\x07]\nPoint=0x01\n"); },
     [](const fs::path&) { return "[ENTRY \\x1B]0;PWNED\\x07] needs a Point and a Control"; }},
    {"CloneCdControlBytesInAValue",
     [](auto& dir) {
         return dir.Write("clone.ccd", "[Entry 0]\nPoint=0x01\nControl=0x04\nPLBA=\x1b[2J\n");
     },
     [](const fs::path&) { return "[ENTRY 0] PLBA has the bad value \"\\x1B[2J\""; }},
    {"CloneCdNotIni", [](auto& dir) { return dir.Write("clone.ccd", "garbage\n"); },
     [](const fs::path&) {
         return "line 1: \"garbage\" is neither a [section] nor a key=value line of one";
     }},
    {"CloneCdTruncated",
     [](auto& dir) {
         const auto path = fx::WriteCloneCd(dir.Path(), Sample().Bytes);
         Cut(dir / "clone.img", 50 * uint64_t{fx::RawSectorSize});
         return path;
     },
     [](const fs::path&) {
         return "file \"clone.img\" is truncated: track 1 needs " + std::to_string(Blocks()) +
                " sectors of 2352 bytes from byte 0 but the file holds 50";
     }},

    // Alcohol.
    {"AlcoholVersion2",
     [](auto& dir) {
         const auto path = fx::WriteAlcohol(dir.Path(), Sample().Bytes);
         Patch(path, 0x10, "\x02");
         return path;
     },
     [](const fs::path&) {
         return "descriptors of version 2 (encrypted or of a later Alcohol) are not read";
     }},
    {"AlcoholSessionsPastEnd",
     [](auto& dir) {
         const auto path = fx::WriteAlcohol(dir.Path(), Sample().Bytes);
         Patch(path, 0x50, Le32(0xFFFFFFF0));
         return path;
     },
     [](const fs::path&) {
         return "descriptor is cut short: 1 bytes at byte 4294967290 lie past its end at 550";
     }},
    {"AlcoholManySessions",
     [](auto& dir) {
         const auto path = fx::WriteAlcohol(dir.Path(), Sample().Bytes);
         Patch(path, 0x14, "\xFF\xFF");
         return path;
     },
     [](const fs::path&) { return "descriptor claims 65535 sessions"; }},
    {"AlcoholBadSectorSize",
     [](auto& dir) {
         const auto path = fx::WriteAlcohol(dir.Path(), Sample().Bytes);
         Patch(path, 0x160 + 16, std::string(2, '\0'));
         return path;
     },
     [](const fs::path&) { return "descriptor gives track 1 the sector size 0"; }},
    {"AlcoholHugeFileCount",
     [](auto& dir) {
         const auto path = fx::WriteAlcohol(dir.Path(), Sample().Bytes);
         Patch(path, 0x160 + 48, Le32(0xFFFFFFFF));
         return path;
     },
     [](const fs::path&) { return "descriptor gives track 1 4294967295 files"; }},
    {"AlcoholNameNeverEnds",
     [](auto& dir) {
         const auto path = fx::WriteAlcohol(dir.Path(), Sample().Bytes);
         Patch(path, 0x220, "*.mdfXXXXXXXXXXX");
         return path;
     },
     [](const fs::path&) {
         return "descriptor is cut short: 1 bytes at byte 560 lie past its end at 560";
     }},
    {"AlcoholMdfMissing",
     [](auto& dir) {
         const auto path = fx::WriteAlcohol(dir.Path(), Sample().Bytes);
         fs::remove(dir / "alcohol.mdf");
         return path;
     },
     [](const fs::path&) { return "track 1 file \"alcohol.mdf\" not found"; }},
    {"AlcoholMdfOutsideTheFolder",
     [](auto& dir) {
         const auto path = fx::WriteAlcohol(dir.MakeDir("rips").string(), Sample().Bytes, "alcohol",
                                            "../outside.mdf");
         return path;
     },
     [](const fs::path&) {
         return "track 1 file \"../outside.mdf\" lies outside the descriptor's folder";
     }},
    {"AlcoholLengthPastFile",
     [](auto& dir) {
         const auto path = fx::WriteAlcohol(dir.Path(), Sample().Bytes);
         Patch(path, 0x204, Le32(0x7FFFFFFF));
         return path;
     },
     [](const fs::path&) {
         return "file \"alcohol.mdf\" is truncated: track 1 needs 2147483647 sectors of 2448 "
                "bytes from byte 0 but the file holds " +
                std::to_string(Blocks() + fx::AudioSectors);
     }},
    {"AlcoholNotADescriptor", [](auto& dir) { return dir.Write("x.mds", "MEDIA"); },
     [](const fs::path&) { return "not an Alcohol descriptor (no MEDIA DESCRIPTOR signature)"; }},

    // Nero.
    {"NeroNoFooter", [](auto& dir) { return dir.Write("x.nrg", std::string(5000, '\0')); },
     [](const fs::path&) { return "no Nero footer (NERO or NER5) at its end"; }},
    {"NeroFooterPastEnd",
     [](auto& dir) { return dir.Write("x.nrg", std::string(100, '\0') + "NERO" + Be32(5000)); },
     [](const fs::path&) {
         return "the footer points at byte 5000, past the chunks that end at 100";
     }},
    {"NeroChunkLengthWraps",
     [](auto& dir) { return dir.Write("x.nrg", "DAOX" + Be32(0xFFFFFFF8) + "NERO" + Be32(0)); },
     [](const fs::path&) {
         return "descriptor is cut short: 4294967288 bytes at byte 8 lie past its end at 8";
     }},
    {"NeroSectorSizeMismatch",
     [](auto& dir) {
         const auto path = fx::WriteNero(dir.Path(), Sample().Bytes, fx::NeroFooter::New);
         // The first DAOX track entry follows the CUEX chunk (8 + 6 x 8 bytes)
         // and the DAOX chunk's own 8 bytes and 22 bytes of header.
         Patch(path,
               fx::NeroChunksAt(Sample().Bytes, fx::NeroWriting::DiscAtOnce) + 56 + 8 + 22 + 12,
               std::string("\x08\x00", 2));
         return path;
     },
     [](const fs::path&) {
         return "chunk DAOX at byte " +
                std::to_string(fx::NeroChunksAt(Sample().Bytes, fx::NeroWriting::DiscAtOnce) + 56) +
                " gives track 1 sectors of 2048 bytes but a mode of 2352";
     }},
    {"NeroUnknownModeCode",
     [](auto& dir) {
         const auto path = fx::WriteNero(dir.Path(), Sample().Bytes, fx::NeroFooter::Old,
                                         fx::NeroWriting::TrackAtOnce);
         Patch(path, fx::NeroChunksAt(Sample().Bytes, fx::NeroWriting::TrackAtOnce) + 8 + 11,
               "\x42");
         return path;
     },
     [](const fs::path&) {
         return "chunk ETNF at byte " +
                std::to_string(fx::NeroChunksAt(Sample().Bytes, fx::NeroWriting::TrackAtOnce)) +
                " gives track 1 the unknown mode code 66";
     }},
    {"NeroTrackIntoChunks",
     [](auto& dir) {
         const auto path = fx::WriteNero(dir.Path(), Sample().Bytes, fx::NeroFooter::Old,
                                         fx::NeroWriting::TrackAtOnce);
         Patch(path, fx::NeroChunksAt(Sample().Bytes, fx::NeroWriting::TrackAtOnce) + 8 + 4,
               Be32(0x7FFFF800));
         return path;
     },
     [](const fs::path&) {
         const uint64_t at = fx::NeroChunksAt(Sample().Bytes, fx::NeroWriting::TrackAtOnce);
         return "chunk ETNF at byte " + std::to_string(at) +
                " places track 1 past the start of the chunks at " + std::to_string(at);
     }},
};

class Refused : public ::testing::TestWithParam<Case> {};

TEST_P(Refused, WithTheImageAndTheReason) {
    fx::TempDir dir;
    const fs::path image = GetParam().Make(dir);
    EXPECT_EQ(OpenError(image), image.string() + ": " + GetParam().Error(image));
}

INSTANTIATE_TEST_SUITE_P(Images, Refused, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

using testing::ReadError;

// A sector of the data track that holds no user data fails the read that
// reaches it, and only that read: the blocks before it are served.
TEST(DamagedSectors, FailTheReadThatReachesThem) {
    const std::string& iso = Sample().Bytes;
    const uint32_t damaged = 20;
    const uint64_t at = uint64_t{damaged} * fx::RawSectorSize;
    std::string form2Data(2324, 'f');
    struct Damage {
        const char* Name;
        fx::RawMode Mode;
        std::string Sector;  // what replaces the sector
        const char* Error;
    };
    const Damage damages[] = {
        {"form 2", fx::RawMode::Mode2Form1, fx::Form2Sector(damaged, form2Data),
         "sector 20 is mode 2 form 2"},
        {"zeroed", fx::RawMode::Mode1, std::string(fx::RawSectorSize, '\0'),
         "sector 20 has no sync pattern"},
        {"mode 0", fx::RawMode::Mode1,
         fx::RawSector(damaged, fx::RawMode::Mode1, std::string(2048, '\0'))
             .replace(15, 1, "\0", 1),
         "sector 20 is mode 0 and holds no data"},
        {"mode 7", fx::RawMode::Mode1,
         fx::RawSector(damaged, fx::RawMode::Mode1, std::string(2048, '\0')).replace(15, 1, "\x07"),
         "sector 20 has mode byte 0x07"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.Name);
        fx::TempDir dir;
        const auto cue = fx::WriteSingleFileCue(dir.Path(), iso, damage.Mode);
        Patch(dir / "single.bin", at, damage.Sector);
        const auto disc = OpenDisc(cue.string());
        std::string before(damaged * 2048, '\0');
        ASSERT_EQ(disc->Read(0, before.data(), before.size()), before.size());
        EXPECT_EQ(before, iso.substr(0, before.size()));
        EXPECT_EQ(ReadError(*disc, damaged * 2048 - 100, 200), damage.Error);
        EXPECT_EQ(ReadError(*disc, 0, iso.size()), damage.Error);
        std::string after(2048, '\0');
        ASSERT_EQ(disc->Read((damaged + 1) * 2048, after.data(), after.size()), after.size());
        EXPECT_EQ(after, iso.substr((damaged + 1) * 2048, 2048));
    }
}

// The same for a MODE2/2336 track, whose sectors begin at the subheader.
TEST(DamagedSectors, Form2InA2336ByteTrack) {
    const std::string& iso = Sample().Bytes;
    fx::TempDir dir;
    std::string track;
    for (uint32_t lba = 0; lba < Blocks(); ++lba) {
        const std::string raw = lba == 3
                                    ? fx::Form2Sector(lba, std::string(2324, 'f'))
                                    : fx::RawSector(lba, fx::RawMode::Mode2Form1,
                                                    std::string_view(iso).substr(lba * 2048, 2048));
        track += raw.substr(16, 2336);
    }
    dir.Write("m2.bin", track);
    const auto cue =
        dir.Write("m2.cue", "FILE m2.bin BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n");
    const auto disc = OpenDisc(cue.string());
    EXPECT_EQ(disc->Size(), iso.size());
    std::string first(3 * 2048, '\0');
    ASSERT_EQ(disc->Read(0, first.data(), first.size()), first.size());
    EXPECT_EQ(first, iso.substr(0, first.size()));
    EXPECT_EQ(ReadError(*disc, 3 * 2048, 1), "sector 3 is mode 2 form 2");
}

}  // namespace
}  // namespace kelvar
