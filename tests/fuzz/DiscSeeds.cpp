// Writes the seed images of fuzz_disc into the directory given:
//
//   fuzz_disc_seeds DIR
//
// Each image is small (the directories lie in the first blocks after the
// volume descriptors) and ends in a key script as fuzz_disc reads it: the key
// numbers of its KeyScript, then their count.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fixtures/IsoBuilder.h"
#include "tests/fixtures/RealImages.h"
#include "tests/fixtures/RockRidge.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace orblis::testing;

// Key numbers of fuzz_disc's KeyScript.
enum Key : unsigned char {
    Return = 0,
    Bs = 1,
    Yen = 2,
    Tab = 3,
    Space = 4,
    CtrlC = 5,
    CtrlR = 6,
    CtrlZ = 7,
    Comma = 8,
    Semicolon = 9,
    Plus = 10,
    Less = 11,
    Equals = 12,
    Greater = 13,
    KanaComma = 14,
    LetterC = 15,
    LetterO = 16,
    LetterQ = 17,
    Esc = 18,
    LetterY = 19,
    LetterN = 20,
    Up = 21,
    Down = 22,
    RollUp = 23,
    RollDown = 24,
    Home = 25,
    F3 = 26,
    Right = 27,
    Left = 28,
    Shifted = 0x80,
};

// At most 15 keys: the count is the low four bits of the last byte, bit 4
// makes the reader fail after start-up, and bit 5 asks for long names.
Bytes WithKeys(Bytes image, const std::vector<unsigned char>& keys, bool readerFails = false,
               bool longNames = false) {
    if (keys.size() > 15) throw std::logic_error("a key script holds at most 15 keys");
    for (unsigned char key : keys) image += char(key);
    image += char(keys.size() | (readerFails ? 0x10 : 0) | (longNames ? 0x20 : 0));
    return image;
}

// The root with a file, a Japanese name whose second byte is 0x5C, and a
// subdirectory holding a file and a directory of its own.
Bytes SmallTree() {
    ImageBuilder image;
    image.VolumeIdentifier("SEEDDISC").Root(20, 2048);
    image.Directory(20, DirectoryBuilder()
                            .Add(SelfRecord(20, 2048))
                            .Add(ParentRecord(20, 2048))
                            .Add(Record("A.TXT;1", 24, 5))
                            .Add(Record("\x83\x5C\x83\x74\x83\x67.TXT;1", 24, 3))
                            .Add(DirectoryRecord("SUB", 21, 2048)));
    image.Directory(21, DirectoryBuilder()
                            .Add(SelfRecord(21, 2048))
                            .Add(ParentRecord(20, 2048))
                            .Add(Record("B.DAT;1", 24, 4))
                            .Add(DirectoryRecord("\x83\x5C", 22, 2048)));
    image.Directory(22, DirectoryBuilder()
                            .Add(SelfRecord(22, 2048))
                            .Add(ParentRecord(21, 2048))
                            .Add(Record("DEEP.TXT;1", 24, 2)));
    image.Block(24, "hello");
    return WithKeys(image.Build(), {Down, Down, Tab, Space, LetterC, LetterO, Down, Down, Return,
                                    Return, Bs, F3, Esc, LetterN, Yen});
}

// Names holding the bytes that end a line or a text file, tagged, copied and
// listed twice: the job file and the list file must keep every line whole.
Bytes LineEndNames() {
    ImageBuilder image;
    image.VolumeIdentifier("LINEENDS").Root(20, 2048);
    image.Directory(20, DirectoryBuilder()
                            .Add(SelfRecord(20, 2048))
                            .Add(ParentRecord(20, 2048))
                            .Add(Record("A\x1A.TXT;1", 24, 5))
                            .Add(Record("B\r\n 1   0   9  C;1", 24, 5))
                            .Add(Record("D.TXT;1", 24, 5)));
    image.Block(24, "hello");
    return WithKeys(image.Build(), {Down, Down, Tab, Down, Tab, Down, Tab, LetterC, LetterO,
                                    LetterO, CtrlZ, LetterO});
}

// Two blocks of the root, a record over the block end, odd record lengths,
// stamps past 99, hidden and multi-extent files, a directory that points at
// itself and one that lies past the end of the image.
Bytes OddRecords() {
    ImageBuilder image;
    image.VolumeIdentifier("\x83\x5C\x83\x74\x83\x67\x82\xA0 ODD").Root(20, 4096);
    RecordOptions shortLength;
    shortLength.LengthByte = 20;
    RecordOptions zeroLength;
    zeroLength.LengthByte = 0;
    RecordOptions longName;
    longName.NameLengthByte = 255;
    DirectoryBuilder root;
    root.Add(SelfRecord(20, 4096))
        .Add(ParentRecord(20, 4096))
        .Add(Record("HIDDEN.TXT;1", 23, 7, IsoHidden))
        .Add(Record("PART.DAT;1", 23, 0xFFFFFFFF, IsoMultiExtent, Stamp{200, 13, 40, 25, 61, 99}))
        .Add(Record("OVERLAP", 23, 1, 0, DefaultStamp, shortLength))
        .Add(Record("NAMELONG", 23, 1, 0, DefaultStamp, longName))
        .Add(DirectoryRecord("SELF", 20, 4096))
        .Add(DirectoryRecord("FARAWAY", 0x7FFFFFFF, 0x80000000))
        .Add(Record("END", 23, 1, 0, DefaultStamp, zeroLength))
        .Raw(Bytes(1900, '\0'))
        .Add(Record(Bytes(200, 'N') + ";1", 23, 9));
    for (int i = 0; i < 30; ++i) root.Add(Record("F" + std::to_string(i) + ".TXT;1", 23, i));
    image.Directory(20, root);
    return WithKeys(image.Build(),
                    {CtrlZ, LetterO, RollUp, RollDown, Greater | Shifted, Comma | Shifted, Plus,
                     Semicolon, KanaComma, Less, Equals, Home | Shifted, Right, Esc, LetterY});
}

// A root of three blocks and four pages, for the paging and tagging keys.
Bytes ManyFiles() {
    ImageBuilder image;
    image.VolumeIdentifier("MANYFILES").Root(20, 3 * 2048);
    DirectoryBuilder root;
    root.Add(SelfRecord(20, 3 * 2048)).Add(ParentRecord(20, 3 * 2048));
    for (int i = 0; i < 70; ++i) {
        root.Add(Record("FILE" + std::to_string(1000 + i) + ".DAT;1", 30, 1000 * i));
    }
    root.Add(DirectoryRecord("LAST", 20, 3 * 2048));
    image.Directory(20, root);
    return WithKeys(image.Build(), {Space, Space, RollUp, Tab, CtrlC, CtrlZ, Greater, Up, CtrlR,
                                    Plus | Shifted, Return, Down, LetterO, LetterC, Semicolon});
}

// A reader that fails after start-up, with an error line of Shift-JIS, a form
// feed, an escape sequence and more than the 64 columns of the failure line,
// in the image's system area.
Bytes FailingReader() {
    ImageBuilder image;
    image.VolumeIdentifier("FAILING").Root(20, 2048);
    image.At(0, "kelvar: \x83\x5C\x83\x74\x83\x67: \x0C\x1B[2J" + Bytes(60, 'x') + "\x82");
    image.Directory(20, DirectoryBuilder()
                            .Add(SelfRecord(20, 2048))
                            .Add(ParentRecord(20, 2048))
                            .Add(Record("A.TXT;1", 24, 5))
                            .Add(DirectoryRecord("SUB", 20, 2048)));
    return WithKeys(image.Build(), {Down, Down, LetterC, Down, Return, Yen, Space, LetterC}, true);
}

// No root record in the volume descriptor: the root is found through block 18,
// one block long.
Bytes PathTableRoot() {
    ImageBuilder image;
    image.VolumeIdentifier("").WithoutRootRecord();
    image.Block18(Le16(10) + Le32(20) + Le16(1));
    image.Directory(20, DirectoryBuilder()
                            .Add(SelfRecord(20, 2048))
                            .Add(ParentRecord(20, 2048))
                            .Add(DirectoryRecord("EMPTY", 21, 0)));
    return WithKeys(image.Build(), {Down, Down, Return, Bs, Yen, LetterQ});
}

// A real image of the sample tree made by xorriso, cut after its directories.
Bytes XorrisoImage() {
    TempDir scratch;
    const std::filesystem::path tree = scratch.MakeDir("tree");
    WriteSampleTree(tree);
    IsoOptions options;
    options.Tool = IsoTool::Xorriso;
    options.PathTableAtBlock18 = false;
    options.VolumeId = "XORRISO_SEED";
    MakeIso(tree, scratch / "seed.iso", options);
    Bytes bytes = ReadFile(scratch / "seed.iso");
    const VolumeInfo volume = ReadVolume(scratch / "seed.iso");
    uint64_t end = (uint64_t(volume.RootExtent) * IsoBlock + volume.RootSize);
    for (const ImageEntry& entry : ReadDirectory(scratch / "seed.iso", "/")) {
        if (entry.IsDirectory()) {
            end = std::max<uint64_t>(end, uint64_t(entry.Extent) * IsoBlock + entry.Size);
        }
    }
    bytes.resize(std::min<uint64_t>(bytes.size(), end));
    return WithKeys(bytes, {Down, Down, Return, Down, Down, Return, Bs, Bs, F3, LetterQ});
}

// Rock Ridge names, one continued in a CE area, a relocated directory with
// its CL, RE and PL entries, a zisofs file, and a Joliet tree beside them,
// browsed with long names.
Bytes RockRidge() {
    ImageBuilder image;
    image.VolumeIdentifier("ROCKRIDGE").Root(20, 2048);
    image.Block(17, JolietDescriptor(25, 2048)).Block18(TerminatorDescriptor());
    const auto with = [](const Bytes& entries) {
        RecordOptions options;
        options.SystemUse = entries;
        return options;
    };
    image.Block(24, NmEntry("_continued.txt") + ZfEntry(70000));
    image.Directory(
        20, DirectoryBuilder()
                .Add(Record(Bytes(1, '\0'), 20, 2048, IsoDirectory, DefaultStamp, with(SpEntry(0))))
                .Add(ParentRecord(20, 2048))
                .Add(Record("README.TXT;1", 26, 5, 0, DefaultStamp, with(NmEntry("readme.txt"))))
                .Add(Record("JA.TXT;1", 26, 5, 0, DefaultStamp, with(NmEntry("日本語.txt"))))
                .Add(Record("LONG.TXT;1", 26, 30, 0, DefaultStamp,
                            with(NmEntry("long", NameContinues) + CeEntry(24, 0, 30))))
                .Add(Record("A", 21, 0, 0, DefaultStamp, with(NmEntry("a") + ClEntry(22))))
                .Add(Record("RR_MOVED", 23, 2048, IsoDirectory, DefaultStamp,
                            with(NmEntry("rr_moved")))));
    image.Directory(
        22,
        DirectoryBuilder()
            .Add(SelfRecord(22, 2048))
            .Add(Record(Bytes(1, '\1'), 23, 2048, IsoDirectory, DefaultStamp, with(PlEntry(20))))
            .Add(Record("IN.TXT;1", 26, 5, 0, DefaultStamp, with(NmEntry("in.txt")))));
    image.Directory(23, DirectoryBuilder()
                            .Add(SelfRecord(23, 2048))
                            .Add(ParentRecord(20, 2048))
                            .Add(Record("A", 22, 2048, IsoDirectory, DefaultStamp,
                                        with(NmEntry("a") + ReEntry()))));
    image.Directory(25, DirectoryBuilder()
                            .Add(SelfRecord(25, 2048))
                            .Add(ParentRecord(25, 2048))
                            .Add(Record(Ucs2(U"ReadMe.txt;1"), 26, 5)));
    image.Block(26, "hello");
    return WithKeys(
        image.Build(),
        {Down, Down, Tab, LetterC, LetterO, Down, Down, Down, Return, Down, Down, LetterC, Bs, Yen},
        false, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_disc_seeds DIR\n");
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        WriteFile(dir / "small-tree", SmallTree());
        WriteFile(dir / "odd-records", OddRecords());
        WriteFile(dir / "failing-reader", FailingReader());
        WriteFile(dir / "line-end-names", LineEndNames());
        WriteFile(dir / "many-files", ManyFiles());
        WriteFile(dir / "path-table-root", PathTableRoot());
        WriteFile(dir / "xorriso", XorrisoImage());
        WriteFile(dir / "rock-ridge", RockRidge());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_disc_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
