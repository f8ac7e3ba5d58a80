// The real kelvar binary, run in a directory of its own against images made
// here: real ISO 9660 images from xorriso, and plain files of chosen bytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/ExtentImages.h"
#include "tests/fixtures/Unprivileged.h"
#include "tests/reader/Bytes.h"
#include "tests/reader/KelvarRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace kelvar::testing;

// A block of 2048 bytes that begins with a volume descriptor's type and
// identifier.
std::string Descriptor(uint8_t type, const std::string& identifier) {
    std::string block(2048, '\0');
    block[0] = static_cast<char>(type);
    block.replace(1, identifier.size(), identifier);
    block[6] = 1;
    return block;
}

class Kelvar : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kelvar-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        work_ = root_ / "work";
        scratch_ = root_ / "scratch";
        fs::create_directories(work_);
        fs::create_directories(scratch_);
        // Open to others, so that a run as nobody can reach the work directory.
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        fs::permissions(scratch_, fs::perms::all);
    }

    void TearDown() override {
        fs::permissions(work_, fs::perms::owner_all, fs::perm_options::add);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Writes the tree of files (path -> bytes) and makes an image of it with
    // xorriso; returns the image's path.
    fs::path MakeImage(const std::map<std::string, std::string>& files) {
        const fs::path tree = root_ / "tree";
        for (const auto& [path, bytes] : files) {
            fs::create_directories((tree / path).parent_path());
            WriteAll(tree / path, bytes);
        }
        const fs::path image = root_ / "img.iso";
        const std::string command = "xorriso -as mkisofs -o '" + image.string() + "' -J -R '" +
                                    tree.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return image;
    }

    // Writes the job file into the work directory.
    void WriteJob(const std::string& text, const std::string& name = "orblis$.tmp") {
        WriteAll(work_ / name, text);
    }

    Outcome RunKelvar(const std::vector<std::string>& args, RunOptions options) {
        std::vector<std::string> argv{KELVAR_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(work_, argv, options, scratch_);
    }

    Outcome RunJob(const fs::path& disc, RunOptions options = {}) {
        options.disc = disc.string();
        return RunKelvar({"orblis$.tmp"}, options);
    }

    fs::path root_, work_, scratch_;
};

TEST_F(Kelvar, CopiesTheFilesOfARealImageByteExact) {
    const std::map<std::string, std::string> files = {
        {"EMPTY.TXT", ""},
        {"ONE.TXT", "x"},
        {"BLOCK.BIN", RandomBytes(2048, 1)},
        {"BIG.BIN", RandomBytes(300001, 2)},
        {"SUB/DEEP.DAT", RandomBytes(5000, 3)},
        {"README", "read me\r\n"},
    };
    const fs::path image = MakeImage(files);
    const std::string bytes = ReadAll(image);
    const std::map<std::string, std::string> targets = {
        {"EMPTY.TXT", "EMPTY.TXT;1"}, {"ONE.TXT", "ONE.TXT;1"},       {"BLOCK.BIN", "BLOCK.BIN;1"},
        {"BIG.BIN", "BIG.BIN;1"},     {"SUB/DEEP.DAT", "DEEP.DAT;1"}, {"README", "README.;1"},
    };
    std::string job;
    for (const auto& [path, target] : targets) {
        const Extent extent = FindExtent(bytes, path);
        ASSERT_GE(extent.start, 0) << path;
        ASSERT_EQ(extent.size, static_cast<int64_t>(files.at(path).size())) << path;
        job += JobLineText(extent.start, extent.size, target);
    }
    job += JobLineText(32808, 4096, "orblis$.dat");
    WriteJob(job);

    const Outcome outcome = RunJob(image);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "");
    for (const auto& [path, target] : targets) {
        const std::string name = fs::path(path).filename().string();
        EXPECT_TRUE(SameBytes(ReadAll(work_ / name), files.at(path))) << name;
    }
    EXPECT_TRUE(SameBytes(ReadAll(work_ / "orblis$.dat"), bytes.substr(32808, 4096)));
    EXPECT_EQ(Names(work_),
              (std::set<std::string>{"orblis$.tmp", "orblis$.dat", "EMPTY.TXT", "ONE.TXT",
                                     "BLOCK.BIN", "BIG.BIN", "DEEP.DAT", "README"}));
    // A new file gets the mode of the umask.
    EXPECT_EQ(fs::status(work_ / "BIG.BIN").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

TEST_F(Kelvar, CopiesTheListFileOfAnOldMachine) {
    const fs::path image = MakeImage({{"A.TXT", "alpha"}, {"B.TXT", "beta"}});
    const std::string bytes = ReadAll(image);
    const Extent a = FindExtent(bytes, "A.TXT"), b = FindExtent(bytes, "B.TXT");
    // Shift-JIS names, an LF-only line and the end-of-text byte with junk after it.
    const std::string tesuto = "\x83\x65\x83\x58\x83\x67.TXT;1";
    std::string list =
        JobLineText(a.start, a.size, tesuto) + JobLineText(b.start, b.size, "B.TXT;1");
    list.erase(list.size() - 2, 1);
    list += "\x1A junk that is no job line\r\n";
    WriteJob(list, "kelvar.lst");

    RunOptions options;
    options.disc = image.string();
    options.umask = 027;
    const Outcome outcome = RunKelvar({"kelvar.lst"}, options);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(ReadAll(work_ / "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.TXT"), "alpha");
    EXPECT_EQ(ReadAll(work_ / "B.TXT"), "beta");
    EXPECT_EQ(fs::status(work_ / "B.TXT").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(Kelvar, RefusesUnsafeNamesAndGoesOnWithTheOtherLines) {
    const fs::path disc = root_ / "plain.iso";
    WriteAll(disc, RandomBytes(8192, 4));
    const std::string bytes = ReadAll(disc);
    WriteJob(JobLineText(0, 100, "FIRST;1") + JobLineText(0, 10, "../escape;1") +
             JobLineText(0, 10, "..;1") + JobLineText(0, 10, ";1") +
             JobLineText(0, 10, "/tmp/abs") + JobLineText(0, 10, "A\0B"s) +
             JobLineText(0, 10, "\x1B[31m/x") + JobLineText(0, 10, "") +
             JobLineText(0, 10, ".bashrc;1") + JobLineText(100, 200, "LAST;1"));

    const Outcome outcome = RunJob(disc);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "kelvar: ../escape;1: unsafe file name\n"
              "kelvar: ..;1: unsafe file name\n"
              "kelvar: ;1: unsafe file name\n"
              "kelvar: /tmp/abs: unsafe file name\n"
              "kelvar: A\\x00B: unsafe file name\n"
              "kelvar: \\x1B[31m/x: unsafe file name\n"
              "kelvar: (empty name): unsafe file name\n"
              "kelvar: .bashrc;1: unsafe file name\n");
    EXPECT_TRUE(SameBytes(ReadAll(work_ / "FIRST"), bytes.substr(0, 100)));
    EXPECT_TRUE(SameBytes(ReadAll(work_ / "LAST"), bytes.substr(100, 200)));
    EXPECT_EQ(Names(work_), (std::set<std::string>{"orblis$.tmp", "FIRST", "LAST"}));
    EXPECT_FALSE(fs::exists(root_ / "escape"));
}

TEST_F(Kelvar, ReplacesATargetOnlyWithACompleteCopy) {
    const fs::path disc = root_ / "plain.iso";
    WriteAll(disc, RandomBytes(10000, 5));
    const std::string bytes = ReadAll(disc);
    WriteAll(work_ / "KEEP.TXT", "old content");
    WriteAll(work_ / "NEW.TXT", "old content");
    // A link to a file outside: the copy replaces the link, not that file.
    WriteAll(root_ / "outside", "not to be written");
    fs::create_symlink(root_ / "outside", work_ / "LINK.TXT");
    fs::create_directory(work_ / "DIR.TXT");
    WriteJob(JobLineText(9000, 1001, "KEEP.TXT;1") + JobLineText(-2048, 10, "KEEP.TXT;1") +
             JobLineText(0, -1, "KEEP.TXT;1") + JobLineText(20000, 1, "KEEP.TXT;1") +
             JobLineText(2048, 3000, "NEW.TXT;1") + JobLineText(4, 40, "LINK.TXT;1") +
             JobLineText(10000, 0, "ZERO.TXT;1") + JobLineText(0, 10, "DIR.TXT;1"));

    const Outcome outcome = RunJob(disc);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "kelvar: KEEP.TXT;1: range past the end of the disc\n"
              "kelvar: KEEP.TXT;1: negative start offset\n"
              "kelvar: KEEP.TXT;1: negative byte count\n"
              "kelvar: KEEP.TXT;1: range past the end of the disc\n"
              "kelvar: DIR.TXT;1: Is a directory\n");
    EXPECT_EQ(ReadAll(work_ / "KEEP.TXT"), "old content");
    EXPECT_TRUE(fs::is_directory(work_ / "DIR.TXT"));
    EXPECT_TRUE(SameBytes(ReadAll(work_ / "NEW.TXT"), bytes.substr(2048, 3000)));
    EXPECT_FALSE(fs::is_symlink(work_ / "LINK.TXT"));
    EXPECT_TRUE(SameBytes(ReadAll(work_ / "LINK.TXT"), bytes.substr(4, 40)));
    EXPECT_EQ(ReadAll(root_ / "outside"), "not to be written");
    EXPECT_TRUE(fs::exists(work_ / "ZERO.TXT"));
    EXPECT_EQ(fs::file_size(work_ / "ZERO.TXT"), 0u);
    EXPECT_EQ(Names(work_), (std::set<std::string>{"orblis$.tmp", "KEEP.TXT", "NEW.TXT", "LINK.TXT",
                                                   "ZERO.TXT", "DIR.TXT"}));
}

TEST_F(Kelvar, MakesAnEmptyFileForALineOfNoBytesWhereverItBegins) {
    // Some writers give every empty file an extent far past the end of the
    // disc (block 0xFFFFFFF0, -16 in 32 bits): its line then starts past the
    // end, or before the disc in a list written with 32-bit offsets.
    const fs::path disc = root_ / "plain.iso";
    WriteAll(disc, RandomBytes(10000, 15));
    const int64_t starts[] = {0,          4096,      10000,    10001, int64_t{0xFFFFFFF0} * 2048,
                              -16 * 2048, INT64_MIN, INT64_MAX};
    for (const int64_t start : starts) {
        WriteAll(work_ / "EMPTY.TXT", "the user's own");
        WriteAll(work_ / "orblis$.dat", "previous dump");
        WriteJob(JobLineText(start, 0, "EMPTY.TXT;1") + JobLineText(start, 0, "NEW.TXT;1") +
                 JobLineText(start, 0, "orblis$.dat"));
        const Outcome outcome = RunJob(disc);
        EXPECT_EQ(outcome.status, 0) << start;
        EXPECT_EQ(outcome.err, "") << start;
        for (const char* name : {"EMPTY.TXT", "NEW.TXT", "orblis$.dat"}) {
            EXPECT_TRUE(fs::is_regular_file(work_ / name)) << start << " " << name;
            EXPECT_EQ(fs::file_size(work_ / name), 0u) << start << " " << name;
        }
        EXPECT_EQ(Names(work_),
                  (std::set<std::string>{"orblis$.tmp", "orblis$.dat", "EMPTY.TXT", "NEW.TXT"}));
        fs::remove(work_ / "NEW.TXT");
    }
}

TEST_F(Kelvar, JoinsTheLinesOfAFileRecordedInSeveralExtentsAndNoOthers) {
    // SPLIT.BIN;1 recorded in three extents (blocks 30 to 32), ONE.TXT;1 at
    // 25 and LAST.TXT;1 at 34, each in one.
    const fs::path disc = root_ / "split.iso";
    orblis::testing::WriteSplitFileImage(disc);
    const std::string bytes = ReadAll(disc);
    WriteAll(work_ / "OVER.BIN", "old");
    WriteJob(
        // The three extents: one file.
        JobLineText(30 * 2048, 2048, "SPLIT.BIN;1") + JobLineText(31 * 2048, 2048, "SPLIT.BIN;1") +
        JobLineText(32 * 2048, 700, "SPLIT.BIN;1") +
        // Lines of one name whose ranges follow each other, where no record
        // says they are one file, are files of their own, and the later one of
        // the name is refused: a file and the block after it, ranges of no
        // record, a first extent alone.
        JobLineText(25 * 2048, 2048, "ONE.TXT;1") + JobLineText(26 * 2048, 100, "ONE.TXT;1") +
        JobLineText(100, 2048, "ODD.BIN;1") + JobLineText(4096, 5, "ODD.BIN;1") +
        JobLineText(30 * 2048, 2048, "PART.BIN;1") + JobLineText(31 * 2048, 100, "PART.BIN;1") +
        // The same file listed twice is written twice.
        JobLineText(0, 4096, "TWICE.BIN;1") + JobLineText(0, 4096, "TWICE.BIN;1") +
        // An extent past the end fails the file.
        JobLineText(int64_t(bytes.size()) - 2048, 4096, "OVER.BIN;1") +
        // An unsafe name is refused.
        JobLineText(0, 2048, "../ESCAPE;1") +
        // The dump is never joined.
        JobLineText(0, 2048, "orblis$.dat") + JobLineText(2048, 2048, "orblis$.dat"));

    const Outcome outcome = RunJob(disc);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "kelvar: ONE.TXT;1: would replace ONE.TXT, written by line 4\n"
              "kelvar: ODD.BIN;1: would replace ODD.BIN, written by line 6\n"
              "kelvar: PART.BIN;1: would replace PART.BIN, written by line 8\n"
              "kelvar: OVER.BIN;1: range past the end of the disc\n"
              "kelvar: ../ESCAPE;1: unsafe file name\n");
    const std::map<std::string, std::string> expected = {
        {"SPLIT.BIN", orblis::testing::SplitFileBytes()},
        {"ONE.TXT", bytes.substr(25 * 2048, 2048)},
        {"ODD.BIN", bytes.substr(100, 2048)},
        {"PART.BIN", bytes.substr(30 * 2048, 2048)},
        {"TWICE.BIN", bytes.substr(0, 4096)},
        {"OVER.BIN", "old"},
        {"orblis$.dat", bytes.substr(2048, 2048)},
    };
    std::set<std::string> names{"orblis$.tmp"};
    for (const auto& [name, content] : expected) {
        EXPECT_TRUE(SameBytes(ReadAll(work_ / name), content)) << name;
        names.insert(name);
    }
    EXPECT_EQ(Names(work_), names);
}

TEST_F(Kelvar, CopiesAFileOfSeveralExtentsFromARealImageWholeAndKeepsItsHoles) {
    // xorriso records a file over 4 GiB in extents of 4 GiB less one block.
    using orblis::testing::HugeFileSize;
    const fs::path tree = root_ / "tree";
    fs::create_directories(tree);
    orblis::testing::WriteHugeFileTree(tree);
    const fs::path huge = tree / "HUGE.BIN";
    // The copies take the records' recording times: those of the files put in.
    const timespec hugeTime[2] = {{981173106, 0}, {981173106, 0}};
    const timespec afterTime[2] = {{981176706, 0}, {981176706, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, huge.c_str(), hugeTime, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, (tree / "A.TXT").c_str(), afterTime, 0), 0);
    const fs::path image = root_ / "level3.iso";
    orblis::testing::MakeLevel3Iso(tree, image);

    const auto read = ReadImageFile(image);
    const std::vector<Extent> extents = FindExtents(read, "HUGE.BIN");
    ASSERT_EQ(extents.size(), 2u);
    EXPECT_EQ(extents[0].size, int64_t{0xFFFFF800});
    EXPECT_EQ(static_cast<uint64_t>(extents[0].size + extents[1].size), HugeFileSize);
    std::string job;
    for (const Extent& extent : extents)
        job += JobLineText(extent.start, extent.size, "HUGE.BIN;1");
    const Extent after = FindExtents(read, "A.TXT").at(0);
    job += JobLineText(after.start, after.size, "A.TXT;1");
    WriteJob(job);

    const Outcome outcome = RunJob(image);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(fs::file_size(work_ / "HUGE.BIN"), HugeFileSize);
    EXPECT_TRUE(SameSparseFiles(huge, work_ / "HUGE.BIN"))
        << "the copy differs from the file put in";
    struct stat status;
    ASSERT_EQ(stat((work_ / "HUGE.BIN").c_str(), &status), 0);
    EXPECT_LT(static_cast<uint64_t>(status.st_blocks) * 512, uint64_t{16} << 20)
        << "the holes were written out";
    EXPECT_EQ(status.st_mtim.tv_sec, 981173106);
    EXPECT_EQ(ReadAll(work_ / "A.TXT"), "after");
    ASSERT_EQ(stat((work_ / "A.TXT").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 981176706);
}

TEST_F(Kelvar, WritesThePartOfADumpThatLiesOnTheDisc) {
    const fs::path disc = root_ / "plain.iso";
    WriteAll(disc, RandomBytes(5000, 6));
    const std::string bytes = ReadAll(disc);
    const struct {
        int64_t start, count;
        std::string dump;
        int status;
    } cases[] = {
        {4096, 4096, bytes.substr(4096), 1},
        {0, 5000, bytes, 0},
        {5000, 2048, "", 1},
        {9000, 10, "", 1},
    };
    for (const auto& c : cases) {
        WriteAll(work_ / "orblis$.dat", "previous dump");
        WriteJob(JobLineText(c.start, c.count, "orblis$.dat"));
        const Outcome outcome = RunJob(disc);
        EXPECT_EQ(outcome.status, c.status) << c.start << " " << c.count;
        EXPECT_EQ(outcome.err, c.status == 0 ? ""
                                             : "kelvar: " + disc.filename().string() +
                                                   ": the image is cut short: it ends at byte " +
                                                   std::to_string(fs::file_size(disc)) + "\n");
        EXPECT_TRUE(SameBytes(ReadAll(work_ / "orblis$.dat"), c.dump)) << c.start << " " << c.count;
        EXPECT_EQ(Names(work_), (std::set<std::string>{"orblis$.tmp", "orblis$.dat"}));
    }
}

TEST_F(Kelvar, RunsNothingForAJobFileThatIsMalformedOrMissing) {
    const fs::path disc = root_ / "plain.iso";
    WriteAll(disc, RandomBytes(4096, 7));
    WriteJob(JobLineText(0, 10, "A;1") + JobLineText(0, 10, "orblis$.dat") + " 1   0   10 B\r\n");
    Outcome outcome = RunJob(disc);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "kelvar: orblis$.tmp: line 3: malformed job line\n");
    EXPECT_EQ(Names(work_), (std::set<std::string>{"orblis$.tmp"}));

    RunOptions options;
    options.disc = disc.string();
    outcome = RunKelvar({"kelvar.lst"}, options);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "kelvar: kelvar.lst: No such file or directory\n");
}

TEST_F(Kelvar, FailsEveryLineWhenTheDiscCannotBeOpened) {
    WriteJob(JobLineText(32808, 4096, "orblis$.dat") + JobLineText(0, 1, "A;1"));
    const std::string missing = (root_ / "missing.iso").string();
    struct Case {
        std::optional<std::string> disc;
        std::string err;
    };
    std::vector<Case> cases = {{missing, "kelvar: " + missing + ": No such file or directory\n"}};
    // Without KELVAR_DISC the reader reads the drive.
    if (!fs::exists("/dev/cdrom")) {
        cases.push_back({std::nullopt, "kelvar: /dev/cdrom: No such file or directory\n"});
    }
    for (const auto& c : cases) {
        RunOptions options;
        options.disc = c.disc;
        const Outcome outcome = RunKelvar({"orblis$.tmp"}, options);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(Names(work_), (std::set<std::string>{"orblis$.tmp"}));
    }
}

TEST_F(Kelvar, LeavesNothingBehindInADirectoryItCannotWrite) {
    const fs::path disc = root_ / "plain.iso";
    WriteAll(disc, RandomBytes(4096, 8));
    WriteJob(JobLineText(0, 100, "A.TXT;1") + JobLineText(0, 10, "orblis$.dat"));
    fs::permissions(work_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);
    RunOptions options;
    options.unprivileged = true;
    if (geteuid() == 0) {
        if (const auto why = orblis::testing::WhyNobodyCannotReach(scratch_)) GTEST_SKIP() << *why;
    }
    const Outcome outcome = RunJob(disc, options);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "kelvar: A.TXT;1: Permission denied\n"
              "kelvar: orblis$.dat: Permission denied\n");
    EXPECT_EQ(Names(work_), (std::set<std::string>{"orblis$.tmp"}));
}

TEST_F(Kelvar, LeavesNoPartialFileWhenTheFileSizeLimitIsReached) {
    const fs::path disc = root_ / "plain.iso";
    WriteAll(disc, RandomBytes(300000, 9));
    const std::string bytes = ReadAll(disc);
    WriteAll(work_ / "BIG.BIN", "old");
    WriteJob(JobLineText(0, 200000, "BIG.BIN;1") + JobLineText(0, 65536, "SMALL.BIN;1") +
             JobLineText(1, 200000, "orblis$.dat"));
    RunOptions options;
    options.fileSizeLimit = 65536;
    const Outcome outcome = RunJob(disc, options);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "kelvar: BIG.BIN;1: File too large\n"
              "kelvar: orblis$.dat: File too large\n");
    EXPECT_EQ(ReadAll(work_ / "BIG.BIN"), "old");
    EXPECT_TRUE(SameBytes(ReadAll(work_ / "SMALL.BIN"), bytes.substr(0, 65536)));
    EXPECT_EQ(Names(work_), (std::set<std::string>{"orblis$.tmp", "BIG.BIN", "SMALL.BIN"}));
}

TEST_F(Kelvar, CopiesByteExactPastTheTwoAndFourGibibyteMarks) {
    // A sparse image: a few written runs in a file of 4.5 GiB.
    constexpr uint64_t GiB = uint64_t{1} << 30;
    const fs::path disc = root_ / "sparse.iso";
    WriteAll(disc, "");
    fs::resize_file(disc, 4 * GiB + GiB / 2);
    const struct {
        uint64_t at;
        std::string bytes;
    } runs[] = {
        {2 * GiB - 1000, RandomBytes(3000, 10)},
        {4 * GiB - 5000, RandomBytes(10000, 11)},
        {4 * GiB + 12345, RandomBytes(3 << 20, 12)},
        {4 * GiB + GiB / 2 - 100, RandomBytes(100, 13)},
    };
    for (const auto& run : runs) WriteAt(disc, run.at, run.bytes);
    const auto expected = [&](uint64_t start, uint64_t count) {
        std::string bytes(count, '\0');
        for (const auto& run : runs) {
            for (uint64_t i = 0; i < run.bytes.size(); ++i) {
                if (run.at + i >= start && run.at + i < start + count) {
                    bytes[run.at + i - start] = run.bytes[i];
                }
            }
        }
        return bytes;
    };
    const struct {
        uint64_t start, count;
        std::string target, name;
    } copies[] = {
        {2 * GiB - 2048, 4096, "TWO.BIN;1", "TWO.BIN"},
        {4 * GiB - 6144, 8192, "FOUR.BIN;1", "FOUR.BIN"},
        {4 * GiB + 10240, (3 << 20) + 5000, "PAST.BIN;1", "PAST.BIN"},
        {4 * GiB + GiB / 2 - 2048, 2048, "LAST.BIN;1", "LAST.BIN"},
        {4 * GiB, 4096, "orblis$.dat", "orblis$.dat"},
    };
    std::string job;
    for (const auto& copy : copies) {
        job += JobLineText(static_cast<int64_t>(copy.start), static_cast<int64_t>(copy.count),
                           copy.target);
    }
    job += JobLineText(static_cast<int64_t>(4 * GiB + GiB / 2 - 2048), 2049, "OVER.BIN;1");
    WriteJob(job);

    const Outcome outcome = RunJob(disc);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "kelvar: OVER.BIN;1: range past the end of the disc\n");
    for (const auto& copy : copies) {
        EXPECT_TRUE(SameBytes(ReadAll(work_ / copy.name), expected(copy.start, copy.count)))
            << copy.name;
    }
    EXPECT_FALSE(fs::exists(work_ / "OVER.BIN"));
}

TEST_F(Kelvar, RemovesItsTemporaryFileWhenItIsStopped) {
    // A copy of 512 MiB (zeros written out: a hole would be copied as a hole,
    // at once) is long enough to see it under way and stop the reader then.
    const fs::path disc = root_ / "zeros.iso";
    WriteZeros(disc, 512 << 20);
    WriteAll(work_ / "BIG.BIN", "old");
    WriteJob(JobLineText(0, 512 << 20, "BIG.BIN;1"));
    bool seen = false;
    RunOptions options;
    options.whileRunning = [&](pid_t child) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(seen = WritesInto(child, work_)) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(child, SIGTERM);
    };
    const Outcome outcome = RunJob(disc, options);
    ASSERT_TRUE(seen) << "the copy was never seen under way";
    EXPECT_EQ(outcome.status, 128 + SIGTERM);
    EXPECT_EQ(ReadAll(work_ / "BIG.BIN"), "old");
    EXPECT_EQ(Names(work_), (std::set<std::string>{"orblis$.tmp", "BIG.BIN"}));
}

TEST_F(Kelvar, RemovesTheTemporaryFilesOfAReaderThatWasKilled) {
    const fs::path disc = root_ / "plain.iso";
    WriteAll(disc, RandomBytes(4096, 9));
    // A process that has ended, whose temporary file a SIGKILL would have left.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const std::string stale = ".kelvar-" + std::to_string(ended) + "-0";
    const std::string live = ".kelvar-" + std::to_string(getpid()) + "-0";
    WriteAll(work_ / stale, "partial");
    WriteAll(work_ / live, "being written");
    WriteAll(work_ / ".kelvar-notes", "a file of the user's");
    WriteJob(JobLineText(0, 100, "A;1"));

    const Outcome outcome = RunJob(disc);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(Names(work_), (std::set<std::string>{"orblis$.tmp", "A", live, ".kelvar-notes"}));
}

TEST_F(Kelvar, ReadsABlockDevice) {
    // A loop device over a file of known bytes stands for the drive; making one
    // needs root and a system that has them.
    const fs::path backing = root_ / "disc.img";
    // Random bytes with a primary volume descriptor at block 16, for the check.
    WriteAll(backing,
             RandomBytes((1 << 20) + 2048, 14).replace(16 * 2048, 2048, Descriptor(1, "CD001")));
    const std::string bytes = ReadAll(backing);
    const fs::path named = scratch_ / "device";
    const std::string attach =
        "losetup -f --show -r '" + backing.string() + "' >'" + named.string() + "' 2>/dev/null";
    if (geteuid() != 0 || std::system(attach.c_str()) != 0) {
        GTEST_SKIP() << "no loop device can be made here";
    }
    std::string device = ReadAll(named);
    while (!device.empty() && device.back() == '\n') device.pop_back();
    struct Detach {
        std::string device;
        ~Detach() {
            [[maybe_unused]] const int status =
                std::system(("losetup -d '" + device + "'").c_str());
        }
    } detach{device};

    WriteJob(JobLineText(4096, 500000, "PART.BIN;1") + JobLineText((1 << 20), 4096, "orblis$.dat"));
    const Outcome outcome = RunJob(device);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "kelvar: " + fs::path(device).filename().string() +
                               ": the image is cut short: it ends at byte " +
                               std::to_string(bytes.size()) + "\n");
    EXPECT_TRUE(SameBytes(ReadAll(work_ / "PART.BIN"), bytes.substr(4096, 500000)));
    EXPECT_TRUE(SameBytes(ReadAll(work_ / "orblis$.dat"), bytes.substr(1 << 20)));

    RunOptions options;
    options.disc = device;
    EXPECT_EQ(RunKelvar({"--check"}, options).status, 0);
}

// The check looks for a primary volume descriptor in the set from block 16,
// and says in one line what it found instead.
TEST_F(Kelvar, ChecksTheDisc) {
    const fs::path image = MakeImage({{"A.TXT", "a"}});
    const std::string iso = ReadAll(image);
    const std::string system(16 * 2048, '\0');
    // The root directory's first block, as the primary descriptor gives it.
    size_t root = 0;
    for (int i = 3; i >= 0; --i) root = root << 8 | uint8_t(iso[16 * 2048 + 158 + size_t(i)]);
    const struct {
        std::string name;
        std::string bytes;  // the disc's; none for no file
        int status;
        std::string said;  // after "kelvar: <disc>: "
    } cases[] = {
        {"img.iso", iso, 0, ""},
        {"missing.iso", {}, 2, "No such file or directory"},
        {"empty.iso", "", 2, "the image is empty"},
        {"notes.txt", "Shopping: eggs, milk\n", 2, "not a disc image"},
        {"ls", ReadAll("/bin/ls"), 2, "not a disc image"},
        {"udf.iso",
         system + Descriptor(0, "BEA01") + Descriptor(0, "NSR02") + Descriptor(0, "TEA01") +
             std::string(2048, 'u'),
         2, "no ISO 9660 volume descriptor: a UDF-only disc"},
        {"udf3.iso",
         system + Descriptor(0, "BEA01") + Descriptor(0, "NSR03") + Descriptor(0, "TEA01"), 2,
         "no ISO 9660 volume descriptor: a UDF-only disc"},
        // Forms are told by their bytes, whatever the name says.
        {"udf.img",
         system + Descriptor(0, "BEA01") + Descriptor(0, "NSR02") + Descriptor(0, "TEA01"), 2,
         "no ISO 9660 volume descriptor: a UDF-only disc"},
        {"img.chd", iso, 0, ""},
        {"missing.chd", {}, 2, "No such file or directory"},
        {"joliet-only.iso", system + Descriptor(2, "CD001") + Descriptor(255, "CD001"), 2,
         "no ISO 9660 primary volume descriptor"},
        // A descriptor after the terminator is not of the set.
        {"late.iso", system + Descriptor(255, "CD001") + Descriptor(1, "CD001"), 2,
         "no ISO 9660 primary volume descriptor"},
        // UDF and ISO 9660 on one disc: the ISO 9660 volume is there.
        {"bridge.iso",
         iso.substr(0, 17 * 2048) + Descriptor(0, "BEA01") + Descriptor(0, "NSR02") +
             iso.substr(19 * 2048),
         0, ""},
        // Cut short inside the primary volume descriptor, which is still found.
        {"cut.iso", iso.substr(0, 16 * 2048 + 45), 0, ""},
        {"short.iso", iso.substr(0, 16 * 2048 + 3), 2, "not a disc image"},
        // Cut short before its root directory, as head -c 40000 cuts one.
        {"rootless.iso", iso.substr(0, root * 2048), 2,
         "the image is cut short: its root directory lies past its end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path disc = root_ / c.name;
        if (!c.name.starts_with("missing.")) WriteAll(disc, c.bytes);
        RunOptions options;
        options.disc = disc.string();
        const Outcome outcome = RunKelvar({"--check"}, options);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err,
                  c.said.empty() ? "" : "kelvar: " + disc.string() + ": " + c.said + "\n");
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_TRUE(Names(work_).empty());
}

TEST_F(Kelvar, AnswersItsOptionsAndRefusesOthers) {
    for (const std::string option : {"--help", "-h"}) {
        const Outcome outcome = RunKelvar({option}, {});
        EXPECT_EQ(outcome.status, 0) << option;
        EXPECT_EQ(outcome.out.rfind("usage: kelvar [--quiet] JOBFILE\n", 0), 0u) << outcome.out;
        EXPECT_NE(outcome.out.find("KELVAR_DISC"), std::string::npos);
        EXPECT_NE(outcome.out.find("kelvar --check"), std::string::npos);
        EXPECT_EQ(outcome.err, "");
    }
    for (const std::string option : {"--version", "-V"}) {
        const Outcome outcome = RunKelvar({option}, {});
        EXPECT_EQ(outcome.status, 0) << option;
        EXPECT_EQ(outcome.out, "kelvar " ORBLIS_VERSION "\n");
    }
    // The first option decides, wherever it stands among the operands.
    EXPECT_EQ(RunKelvar({"a", "b", "--help"}, {}).status, 0);

    struct Wrong {
        std::vector<std::string> args;
        std::string said;  // the line before "Try 'kelvar --help'."
    };
    const Wrong wrong[] = {
        {{}, "missing JOBFILE"},
        {{"--"}, "missing JOBFILE"},
        {{"-x"}, "unknown option '-x'"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--frobnicate", "--help"}, "unknown option '--frobnicate'"},
        {{"--checks"}, "unknown option '--checks'"},
        {{"--\x1B]0;x\x07"}, "unknown option '--\\x1B]0;x\\x07'"},
        {{"a", "b"}, "extra argument 'b'"},
        {{"--", "a", "--check"}, "extra argument '--check'"},
        {{"--check", "x"}, "extra argument 'x'"},
        {{"x", "--check"}, "extra argument 'x'"},
    };
    for (const Wrong& c : wrong) {
        SCOPED_TRACE(c.said);
        const Outcome outcome = RunKelvar(c.args, {});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "kelvar: " + c.said + "\nTry 'kelvar --help'.\n");
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_TRUE(Names(work_).empty());
}

}  // namespace
