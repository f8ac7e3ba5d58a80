// CHD files that are not read, or damaged: each is refused when it is
// opened with one line that says what it is and what to do, or, for a
// damaged hunk, fails the read that reaches it and only that read, naming
// the hunk. Headers that would ask for huge maps or metadata that go round in
// a loop are refused before anything large is held.

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <type_traits>

#include "reader/images/ChdDecoders.h"
#include "reader/images/ChdHeader.h"
#include "reader/images/Disc.h"
#include "tests/fixtures/TempDir.h"
#include "tests/reader/ChdFixtures.h"
#include "tests/reader/FormatsSample.h"
#include "tests/reader/KelvarRun.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
namespace fx = orblis::testing;
using testing::ChdInput;
using testing::Sample;

std::string Be(uint64_t value, int bytes) {
    std::string text;
    for (int i = bytes - 1; i >= 0; --i) text += static_cast<char>(value >> (8 * i));
    return text;
}

constexpr uint64_t MetaAt = 124;

// A version 5 header, with its fields as given; metadata from byte 124.
struct Fields {
    uint32_t Version = 5;
    uint32_t Length = 124;
    std::array<uint32_t, 4> Codecs{CodecTag("cdlz"), CodecTag("cdzl"), CodecTag("cdfl"), 0};
    uint64_t Logical = 104 * CdFrameBytes;
    uint64_t MapOffset = 0;
    uint64_t MetaOffset = MetaAt;
    uint32_t HunkBytes = 8 * CdFrameBytes;
    uint32_t UnitBytes = CdFrameBytes;
    std::string Parent = std::string(20, '\0');
};

std::string Header(const Fields& f) {
    std::string bytes = "MComprHD" + Be(f.Length, 4) + Be(f.Version, 4);
    for (const uint32_t codec : f.Codecs) bytes += Be(codec, 4);
    bytes += Be(f.Logical, 8) + Be(f.MapOffset, 8) + Be(f.MetaOffset, 8) + Be(f.HunkBytes, 4) +
             Be(f.UnitBytes, 4) + std::string(40, '\0') + f.Parent;
    return bytes;
}

// A metadata entry at offset at, its data text, the next at next.
std::string Entry(const char* tag, const std::string& data, uint64_t next) {
    return std::string(tag, 4) + Be(data.size(), 4) + Be(next, 8) + data;
}

std::string Track(const std::string& fields) { return fields + std::string(1, '\0'); }

const std::string Mode1Track =
    Track("TRACK:1 TYPE:MODE1 SUBTYPE:NONE FRAMES:100 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0");

struct Case {
    const char* Name;
    std::string Bytes;
    std::string Error;  // after "<path>: "; {} stands for the path
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.Name; }

std::string Replaced(std::string text, const std::string& path) {
    for (size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, path);
    return text;
}

std::vector<Case> Cases() {
    const auto with = [](auto change) {
        Fields f;
        change(f);
        return Header(f);
    };
    std::vector<Case> cases{
        {"CutShort", std::string("MComprHD\0\0\0\x7C", 12),
         "the CHD header is cut short: 4 bytes at byte 12 lie past its end at 12"},
        {"Version4", with([](Fields& f) { f.Version = 4; }),
         "a CHD of version 4, which is not read; make a version 5 copy with: chdman copy -i {} "
         "-o {}-v5.chd"},
        {"Version6", with([](Fields& f) { f.Version = 6; }),
         "a CHD of version 6, which is not read"},
        {"OtherLength", with([](Fields& f) { f.Length = 108; }),
         "the CHD header gives its length as 108 bytes, not the 124 of version 5"},
        {"NeedsParent",
         with([](Fields& f) { f.Parent = std::string(10, '\xAA') + std::string(10, '\xBB'); }),
         "a CHD that holds only what differs from its parent CHD (SHA-1 " + std::string(20, 'a') +
             std::string(20, 'b') +
             "), which is not read; make one that stands alone with: chdman copy -i {} -ip "
             "PARENT.chd -o {}-whole.chd"},
        {"Zstandard", with([](Fields& f) {
             f.Codecs = {CodecTag("cdzs"), CodecTag("cdzl"), 0, 0};
         }),
         "compressed with cdzs (Zstandard), which is not read; recompress it with: chdman copy -c "
         "cdlz,cdzl,cdfl -i {} -o {}-cdlz.chd"},
        {"HardDisk", with([](Fields& f) { f.UnitBytes = 512; }),
         "a CHD of 512-byte units, not of CD-ROM frames (a hard disk, DVD or LaserDisc image), "
         "which is not read"},
        {"NoHunkSize", with([](Fields& f) { f.HunkBytes = 0; }),
         "the CHD header gives a hunk size of 0 bytes, not a whole number of 2448-byte frames up "
         "to 1 MiB"},
        {"HugeHunks", with([](Fields& f) { f.HunkBytes = 0xFFFFFFFF; }),
         "the CHD header gives a hunk size of 4294967295 bytes, not a whole number of 2448-byte "
         "frames up to 1 MiB"},
        // 2^32 hunks.
        {"HugeMap", with([](Fields& f) { f.Logical = (uint64_t{1} << 32) * f.HunkBytes; }),
         "the CHD header gives " + std::to_string((uint64_t{1} << 32) * 8 * CdFrameBytes) +
             " bytes of data, more than a CD-ROM holds"},
        {"NoMetadata", with([](Fields& f) { f.MetaOffset = 0; }),
         "a CHD without CD-ROM track metadata, which is not read"},
        {"MetadataLoop", Header({}) + Entry("CHT2", Mode1Track, MetaAt),
         "the CHD's track metadata are damaged (its metadata go round in a loop)"},
        {"MetadataPastTheEnd", Header({}) + Entry("CHT2", Mode1Track, 1 << 20),
         "the CHD's track metadata are damaged (an entry lies past the end of the file)"},
        {"GdRom", Header({}) + Entry("CHGD", "x", 0), "a GD-ROM CHD, which is not read"},
        {"UnknownType",
         Header({}) + Entry("CHT2", Track("TRACK:1 TYPE:MODE3 SUBTYPE:NONE FRAMES:100"), 0),
         "the CHD's track metadata are damaged (track 1 has the unknown type \"MODE3\")"},
        {"TrackTwice",
         Header({}) + Entry("CHT2", Mode1Track, MetaAt + 16 + Mode1Track.size()) +
             Entry("CHT2", Mode1Track, 0),
         "the CHD's track metadata are damaged (its tracks are not numbered 1 to 2)"},
        {"TracksPastTheData",
         Header({}) + Entry("CHTR", Track("TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:200"), 0),
         "the CHD's track metadata are damaged (its tracks take 200 frames but the CHD holds 104)"},
        {"AudioOnly",
         Header({}) + Entry("CHTR", Track("TRACK:1 TYPE:AUDIO SUBTYPE:NONE FRAMES:100"), 0),
         "no data track"},
        {"MapPastTheEnd",
         with([](Fields& f) { f.MapOffset = 4096; }) + Entry("CHT2", Mode1Track, 0),
         "the CHD's hunk map is damaged (it lies past the end of the file)"},
        {"MapLongerThanItsHunks",
         with([](Fields& f) { f.MapOffset = MetaAt + 16 + Mode1Track.size(); }) +
             Entry("CHT2", Mode1Track, 0) + Be(1 << 20, 4) + std::string(12, '\0') +
             std::string(1 << 20, '\0'),
         "the CHD's hunk map is damaged (it is longer than its hunks or the file)"},
    };
    return cases;
}

class ChdRefused : public ::testing::TestWithParam<Case> {};

TEST_P(ChdRefused, WithTheImageAndWhatToDo) {
    fx::TempDir dir;
    const fs::path image = dir.Write("game.chd", GetParam().Bytes);
    const std::string stem = (dir / "game").string();
    std::string error = Replaced(GetParam().Error, image.string());
    // The copies that the advice names lie beside it.
    for (const char* suffix : {"-v5", "-whole", "-cdlz"}) {
        const std::string wrong = image.string() + suffix + ".chd";
        if (const size_t at = error.find(wrong); at != std::string::npos) {
            error.replace(at, wrong.size(), stem + suffix + ".chd");
        }
    }
    try {
        OpenDisc(image.string());
        ADD_FAILURE() << "opened";
    } catch (const DiscError& refused) {
        EXPECT_EQ(refused.what(), image.string() + ": " + error);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, ChdRefused, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// Where the file's bytes begin on the disc, and how many there are.
testing::Extent ExtentOf(const std::string& name) {
    const testing::Extent extent = testing::FindExtent(Sample().Bytes, name);
    if (extent.start < 0) throw std::runtime_error(name + " is not on the sample disc");
    return extent;
}

// The hunk that holds the frame of the disc's block in a CHD whose data
// track comes first.
uint32_t HunkOf(const testing::OpenedChd& chd, uint64_t block) {
    return static_cast<uint32_t>(block / chd.Header.FramesPerHunk());
}

void FlipByte(const fs::path& path, uint64_t at) {
    std::string bytes = fx::ReadFile(path);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    fx::WriteFile(path, bytes);
}

// A byte flipped in the bits that say which frames had their parity left
// out: the hunk decodes, but not to its CRC. The reads and the copies that
// reach it fail, naming it, and no others; the copy leaves nothing.
TEST(ChdHunks, ADamagedOneFailsTheCopiesThatReachIt) {
    if (!testing::HaveTool("chdman")) GTEST_SKIP() << "chdman is not installed";
    fx::TempDir dir;
    const fs::path chd = dir / "game.chd";
    testing::MakeChd(testing::WriteChdInput(dir.Path(), Sample().Bytes, ChdInput::CueMode1), chd,
                     "cdzl");
    const testing::Extent big = ExtentOf("BIG.DAT");
    const testing::Extent readme = ExtentOf("README.TXT");
    uint32_t hunk = 0;
    {
        const testing::OpenedChd opened(chd);
        hunk = HunkOf(opened, static_cast<uint64_t>(big.start + big.size / 2) / 2048);
        ASSERT_EQ(opened.Map[hunk].Kind, HunkKind::Codec0);
        FlipByte(chd, opened.Map[hunk].Offset);
    }
    const std::string damaged = "CHD hunk " + std::to_string(hunk) + " is damaged (CRC mismatch)";

    const auto disc = OpenDisc(chd.string());
    EXPECT_EQ(
        testing::ReadError(*disc, static_cast<uint64_t>(big.start), static_cast<size_t>(big.size)),
        damaged);
    // Again: a failed hunk is not kept as if it were read.
    EXPECT_EQ(testing::ReadError(*disc, static_cast<uint64_t>(big.start + big.size / 2), 2048),
              damaged);
    EXPECT_EQ(testing::ReadError(*disc, static_cast<uint64_t>(readme.start),
                                 static_cast<size_t>(readme.size)),
              "(read)");

    const auto run =
        testing::RunKelvarOn(dir / "work", chd,
                             testing::JobLineText(big.start, big.size, "BIG.DAT;1") +
                                 testing::JobLineText(readme.start, readme.size, "README.TXT;1"));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "kelvar: BIG.DAT;1: " + damaged + "\n");
    EXPECT_EQ(run.Files.count("BIG.DAT"), 0u);
    ASSERT_EQ(run.Files.count("README.TXT"), 1u);
    EXPECT_EQ(run.Files.at("README.TXT"), Sample().Bytes.substr(static_cast<size_t>(readme.start),
                                                                static_cast<size_t>(readme.size)));
}

// A CHD without codecs keeps no CRCs, but a map entry past the end of the
// file is still found out; so is a hunk of a codec that is not read, and a
// map whose CRC does not match.
TEST(ChdHunks, ThatCannotBeReadAreNamed) {
    if (!testing::HaveTool("chdman")) GTEST_SKIP() << "chdman is not installed";
    fx::TempDir dir;
    const fs::path iso = testing::WriteChdInput(dir.Path(), Sample().Bytes, ChdInput::Iso);
    const uint64_t block = static_cast<uint64_t>(ExtentOf("README.TXT").start) / 2048;

    const fs::path plain = dir / "plain.chd";
    testing::MakeChd(iso, plain, "none");
    uint32_t hunk = 0;
    {
        const testing::OpenedChd opened(plain);
        hunk = HunkOf(opened, block);
        std::string bytes = fx::ReadFile(plain);
        bytes.replace(opened.Header.MapOffset + 4 * hunk, 4, Be(0x00FFFFFF, 4));
        fx::WriteFile(plain, bytes);
    }
    EXPECT_EQ(
        testing::ReadError(*OpenDisc(plain.string()), block * 2048, 2048),
        "CHD hunk " + std::to_string(hunk) + " is damaged (it lies past the end of the file)");

    const fs::path zlib = dir / "zlib.chd";
    testing::MakeChd(iso, zlib, "zlib");
    const testing::OpenedChd opened(zlib);
    hunk = 0;
    while (opened.Map[hunk].Kind != HunkKind::Codec0) ++hunk;
    EXPECT_EQ(testing::ReadError(*OpenDisc(zlib.string()),
                                 uint64_t{hunk} * opened.Header.FramesPerHunk() * 2048, 2048),
              "CHD hunk " + std::to_string(hunk) + " is damaged (its codec zlib is not read)");

    const fs::path map = dir / "map.chd";
    testing::MakeChd(iso, map);
    FlipByte(map, testing::OpenedChd(map).Header.MapOffset + 10);
    try {
        OpenDisc(map.string());
        ADD_FAILURE() << "opened";
    } catch (const DiscError& error) {
        EXPECT_EQ(error.what(), map.string() + ": the CHD's hunk map is damaged (CRC mismatch)");
    }
}

// chdman's CHD of what differs from a parent names the parent's SHA-1.
TEST(ChdHunks, OfAParentAreNotRead) {
    if (!testing::HaveTool("chdman")) GTEST_SKIP() << "chdman is not installed";
    fx::TempDir dir;
    const fs::path iso = testing::WriteChdInput(dir.Path(), Sample().Bytes, ChdInput::Iso);
    testing::MakeChd(iso, dir / "parent.chd");
    const fx::RunResult made =
        fx::RunProgram({"chdman", "createcd", "-i", iso.string(), "-o",
                        (dir / "child.chd").string(), "-op", (dir / "parent.chd").string()});
    ASSERT_EQ(made.Status, 0) << made.Err;
    std::string sha1;
    for (const char c : fx::ReadFile(dir / "parent.chd").substr(84, 20)) {
        static const char digits[] = "0123456789abcdef";
        sha1 += digits[static_cast<uint8_t>(c) >> 4];
        sha1 += digits[static_cast<uint8_t>(c) & 15];
    }
    const std::string child = (dir / "child.chd").string();
    try {
        OpenDisc(child);
        ADD_FAILURE() << "opened";
    } catch (const DiscError& error) {
        EXPECT_EQ(error.what(), child +
                                    ": a CHD that holds only what differs from its parent CHD "
                                    "(SHA-1 " +
                                    sha1 +
                                    "), which is not read; make one that "
                                    "stands alone with: chdman copy -i " +
                                    child + " -ip PARENT.chd -o " +
                                    (dir / "child-whole.chd").string());
    }
}

std::string Deflated(const std::string& bytes) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(bytes.size() + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

template <typename Decoder>
std::string Why(Decoder& decoder, const std::string& in, size_t outSize) {
    std::string out(outSize, '\0');
    const auto* from = reinterpret_cast<const unsigned char*>(in.data());
    auto* to = reinterpret_cast<unsigned char*>(out.data());
    try {
        if constexpr (std::is_same_v<Decoder, FlacDecoder>) {
            decoder.Decode(from, in.size(), to, out.size(), 1176);
        } else {
            decoder.Decode(from, in.size(), to, out.size());
        }
    } catch (const HunkDamage& damage) {
        return damage.Why;
    }
    return "(decoded)";
}

// Data that decode to another length than a hunk's, or not at all.
TEST(ChdDecoders, SayWhyAHunkIsDamaged) {
    Inflater inflater;
    const std::string hundred = Deflated(std::string(100, 'x'));
    EXPECT_EQ(Why(inflater, hundred, 100), "(decoded)");
    EXPECT_EQ(Why(inflater, hundred, 200), "it decompresses to 100 bytes, not 200");
    EXPECT_EQ(Why(inflater, hundred, 50), "it decompresses to more than 50 bytes");
    EXPECT_EQ(Why(inflater, std::string(40, '\xFF'), 100), "its deflate data do not decode");
    LzmaDecoder lzma;
    EXPECT_EQ(Why(lzma, std::string(40, '\xFF'), 100), "its LZMA data do not decode");
    FlacDecoder flac;
    EXPECT_EQ(Why(flac, std::string(400, '\x5A'), 4704), "its FLAC data do not decode");
}

}  // namespace
}  // namespace kelvar
