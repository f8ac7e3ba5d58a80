// The real kelvar where a copy could lose a file or make a wrong one: a
// second view of the image's directory, the programs and the list file under
// a disc file's name, two files shown alike, two files of one name in two
// directories, a record far into a disc of many directories, and Rock Ridge
// records of what is no file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fixtures/IsoBuilder.h"
#include "tests/fixtures/RealImages.h"
#include "tests/fixtures/RockRidge.h"
#include "tests/fixtures/TempDir.h"
#include "tests/reader/Bytes.h"
#include "tests/reader/KelvarRun.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
namespace fx = orblis::testing;
using testing::JobLineText;
using testing::Outcome;

constexpr fx::Stamp Recorded{95, 3, 12, 10, 20, 30};  // 1995-03-12 10:20:30 UTC
constexpr time_t RecordedTime = 795003630;

fx::RecordOptions WithEntries(const std::string& entries) {
    fx::RecordOptions options;
    options.SystemUse = entries;
    return options;
}

// The root's own record, saying the disc has Rock Ridge entries.
std::string RockRidgeSelf(uint32_t extent, uint32_t size) {
    return fx::Record(std::string(1, '\0'), extent, size, fx::IsoDirectory, fx::DefaultStamp,
                      WithEntries(fx::SpEntry(0)));
}

class NothingLost : public ::testing::Test {
protected:
    // Runs kelvar (or the program given) on job in work with the disc.
    Outcome Run(const fs::path& disc, const std::string& job, const fs::path& in,
                const std::string& program = KELVAR_BINARY) {
        testing::WriteAll(in / "job.lst", job);
        testing::RunOptions options;
        options.disc = disc.string();
        options.timeLimit = 120;
        return testing::RunProgram(in, {program, "job.lst"}, options, scratch);
    }

    fx::TempDir dir;
    fs::path work = dir.MakeDir("work");
    fs::path scratch = dir.MakeDir("scratch");
};

TEST_F(NothingLost, AnImageSeenThroughASecondViewOfItsDirectoryIsKept) {
    if (geteuid() != 0 || std::system("command -v bindfs >/dev/null 2>&1") != 0 ||
        access("/dev/fuse", R_OK | W_OK) != 0) {
        GTEST_SKIP() << "bindfs, /dev/fuse and root are needed to mount a second view";
    }
    // game.iso holds a file named game.iso; the copy goes into a bindfs view
    // of the image's own directory, where the image, named by its own path,
    // has another device.
    const fs::path images = dir.MakeDir("images");
    const fs::path view = dir.MakeDir("view");
    fx::ImageBuilder image;
    image.Root(20, 2048).Block(30, "twenty bytes of data");
    image.Directory(20, fx::DirectoryBuilder()
                            .Add(fx::SelfRecord(20, 2048))
                            .Add(fx::ParentRecord(20, 2048))
                            .Add(fx::Record("game.iso;1", 30, 20)));
    image.WriteTo((images / "game.iso").string());
    const std::string before = fx::ReadFile(images / "game.iso");
    ASSERT_EQ(std::system(("bindfs " + images.string() + " " + view.string()).c_str()), 0);
    const Outcome outcome =
        Run(images / "game.iso", JobLineText(30 * 2048, 20, "game.iso;1"), view);
    [[maybe_unused]] const int unmounted =
        std::system(("fusermount -u " + view.string() + " || umount " + view.string()).c_str());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "kelvar: game.iso;1: would replace the disc image\n");
    EXPECT_EQ(fx::ReadFile(images / "game.iso"), before);
}

TEST_F(NothingLost, NeitherProgramNorTheListFileIsReplaced) {
    // The programs copied side by side into the directory the copies go to,
    // as an install in one folder has them, and a list file of the user's.
    const fs::path programs = dir.MakeDir("programs");
    fs::copy_file(KELVAR_BINARY, programs / "kelvar");
    fs::copy_file(ORBLIS_BINARY, programs / "orblis");
    testing::WriteAll(programs / "kelvar.lst", "the user's list\r\n");
    fx::ImageBuilder image;
    image.Root(20, 2048).Block(30, "disc bytes");
    image.Directory(20, fx::DirectoryBuilder()
                            .Add(fx::SelfRecord(20, 2048))
                            .Add(fx::ParentRecord(20, 2048))
                            .Add(fx::Record("ORBLIS.;1", 30, 10))
                            .Add(fx::Record("KELVAR.;1", 30, 10))
                            .Add(fx::Record("KELVAR.LST;1", 30, 10)));
    const fs::path disc = dir / "disc.iso";
    image.WriteTo(disc.string());
    const std::string orblis = fx::ReadFile(programs / "orblis");
    const Outcome outcome =
        Run(disc,
            JobLineText(30 * 2048, 10, "orblis;1") + JobLineText(30 * 2048, 10, "kelvar;1") +
                JobLineText(30 * 2048, 10, "kelvar.lst;1"),
            programs, (programs / "kelvar").string());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "kelvar: orblis;1: would replace orblis\n"
              "kelvar: kelvar;1: would replace the reader itself\n"
              "kelvar: kelvar.lst;1: would replace the list file kelvar.lst\n");
    EXPECT_EQ(fx::ReadFile(programs / "orblis"), orblis);
    EXPECT_EQ(fx::ReadFile(programs / "kelvar.lst"), "the user's list\r\n");
}

TEST_F(NothingLost, TwoFilesThatLookAlikeStayTwo) {
    // é.txt (a block) and è.txt (5 bytes, the next block) are both shown as
    // "\xFF.txt" with --long-names; README.TXT;1 stands in two directories.
    fx::ImageBuilder image;
    image.Root(20, 2048);
    const std::string first = testing::RandomBytes(2048, 5);
    image.Block(30, first).Block(31, "grave").Block(32, "one").Block(33, "other");
    image.Directory(20, fx::DirectoryBuilder()
                            .Add(RockRidgeSelf(20, 2048))
                            .Add(fx::ParentRecord(20, 2048))
                            .Add(fx::Record("E1.TXT;1", 30, 2048, 0, Recorded,
                                            WithEntries(fx::NmEntry("\xC3\xA9.txt"))))
                            .Add(fx::Record("E2.TXT;1", 31, 5, 0, Recorded,
                                            WithEntries(fx::NmEntry("\xC3\xA8.txt"))))
                            .Add(fx::Record("README.TXT;1", 32, 3, 0, Recorded))
                            .Add(fx::DirectoryRecord("SUB", 21, 2048)));
    image.Directory(21, fx::DirectoryBuilder()
                            .Add(fx::SelfRecord(21, 2048))
                            .Add(fx::ParentRecord(20, 2048))
                            .Add(fx::Record("README.TXT;1", 33, 5, 0, Recorded)));
    const fs::path disc = dir / "disc.iso";
    image.WriteTo(disc.string());

    const Outcome alike =
        Run(disc, JobLineText(30 * 2048, 2048, "\xFF.txt") + JobLineText(31 * 2048, 5, "\xFF.txt"),
            work);
    EXPECT_EQ(alike.status, 0) << alike.err;
    EXPECT_EQ(fx::ReadFile(work / "\xC3\xA9.txt"), first);
    EXPECT_EQ(fx::ReadFile(work / "\xC3\xA8.txt"), "grave");

    const fs::path again = dir.MakeDir("again");
    const Outcome twice = Run(
        disc, JobLineText(32 * 2048, 3, "README.TXT;1") + JobLineText(33 * 2048, 5, "README.TXT;1"),
        again);
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.err, "kelvar: README.TXT;1: would replace README.TXT, written by line 1\n");
    EXPECT_EQ(fx::ReadFile(again / "README.TXT"), "one");
}

TEST_F(NothingLost, ARecordPastSixtyFourMebibytesOfDirectoriesIsFound) {
    // The root lists BIG, a directory of 72 MiB whose last block alone holds
    // a record (the rest are holes: blocks without records), then the disc's
    // file data; the image is sparse.
    constexpr uint32_t BigBlock = 40;
    constexpr uint32_t BigBlocks = 72 * 512;
    constexpr uint32_t Data = BigBlock + BigBlocks;
    fx::ImageBuilder image;
    image.Root(20, 2048);
    image.Directory(20, fx::DirectoryBuilder()
                            .Add(RockRidgeSelf(20, 2048))
                            .Add(fx::ParentRecord(20, 2048))
                            .Add(fx::DirectoryRecord("BIG", BigBlock, BigBlocks * 2048)));
    const fs::path disc = dir / "sparse.iso";
    image.WriteTo(disc.string());
    const std::string last =
        fx::Record("CAFE.TXT;1", Data, 4, 0, Recorded, WithEntries(fx::NmEntry("caf\xC3\xA9.txt")));
    testing::WriteAt(disc, uint64_t(BigBlock + BigBlocks - 1) * 2048, last);
    testing::WriteAt(disc, uint64_t(Data) * 2048, "data");
    fs::resize_file(disc, uint64_t(Data + 2) * 2048);

    const Outcome outcome = Run(disc,
                                JobLineText(int64_t(Data) * 2048, 4, "caf\xFF.txt") +
                                    JobLineText(int64_t(Data + 1) * 2048, 4, "gon\xFF.txt"),
                                work);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "kelvar: gon\\xFF.txt: no directory record of this name begins where its range "
              "does\n");
    EXPECT_EQ(fx::ReadFile(work / "caf\xC3\xA9.txt"), "data");
    struct stat status;
    ASSERT_EQ(stat((work / "caf\xC3\xA9.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, RecordedTime) << "the record's time, so it was found";
    EXPECT_EQ(testing::Names(work), (std::set<std::string>{"caf\xC3\xA9.txt", "job.lst"}));
}

struct ToolCase {
    const char* Name;
    fx::IsoTool Tool;
};

class RockRidgeKinds : public NothingLost, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(RockRidgeKinds, ALinkIsALinkAndADeviceIsRefused) {
    // A tree of a file, a link beside it, an absolute link, a FIFO and (as
    // root) a character device, mastered with Rock Ridge by the tool.
    const fs::path tree = dir.MakeDir("tree");
    fx::WriteFile(tree / "target.txt", "target");
    fs::create_symlink("target.txt", tree / "link.txt");
    fs::create_symlink("/etc/passwd", tree / "abs");
    ASSERT_EQ(mkfifo((tree / "pipe").c_str(), 0644), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(mknod((tree / "null").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
    }
    fx::IsoOptions options;
    options.Tool = GetParam().Tool;
    options.RockRidge = true;
    options.PathTableAtBlock18 = false;
    const fs::path image = dir / "kinds.iso";
    fx::MakeIso(tree, image, options);
    const auto read = testing::ReadImageFile(image);
    const auto start = [&](const std::string& name) {
        const std::vector<testing::Extent> extents = testing::FindExtents(read, name);
        return extents.empty() ? int64_t{-1} : extents.front().start;
    };
    for (const char* name : {"LINK.TXT", "ABS", "PIPE"}) ASSERT_GE(start(name), 0) << name;

    // A link planted where the copy goes, to a file of the user's: the link
    // is replaced, the file is not written through it.
    const fs::path outside = dir / "outside.txt";
    fx::WriteFile(outside, "the user's");
    fs::create_symlink(outside, work / "link.txt");
    std::string job = JobLineText(start("LINK.TXT"), 0, "link.txt") +
                      JobLineText(start("ABS"), 0, "abs") + JobLineText(start("PIPE"), 0, "pipe");
    if (root) job += JobLineText(start("NULL"), 0, "null");
    const Outcome outcome = Run(image, job, work);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, std::string("kelvar: pipe: a FIFO, not copied\n") +
                               (root ? "kelvar: null: a character device, not copied\n" : ""));
    EXPECT_EQ(fs::read_symlink(work / "link.txt"), "target.txt");
    EXPECT_EQ(fs::read_symlink(work / "abs"), "/etc/passwd");
    EXPECT_EQ(fx::ReadFile(outside), "the user's");
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / "pipe")));

    // Without --long-names the lines name the records as ISO 9660 has them:
    // files, empty ones here.
    const fs::path plain = dir.MakeDir("plain");
    const Outcome recorded = Run(
        image,
        JobLineText(start("LINK.TXT"), 0, "LINK.TXT;1") + JobLineText(start("PIPE"), 0, "PIPE.;1"),
        plain);
    EXPECT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(plain / "LINK.TXT")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(plain / "PIPE")));
}

INSTANTIATE_TEST_SUITE_P(Tools, RockRidgeKinds,
                         ::testing::Values(ToolCase{"genisoimage", fx::IsoTool::Genisoimage},
                                           ToolCase{"xorriso", fx::IsoTool::Xorriso}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kelvar
