#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/PosixFiles.h"
#include "tests/fixtures/PlantedFiles.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestNames.h"

namespace orblis::platform {
namespace {

using orblis::testing::ReadFile;
using orblis::testing::TempDir;
using orblis::testing::WriteFile;
using std::string_literals::operator""s;

// Each test works in a fresh current directory, as the program does.
class PosixFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    // The PlatformError text that action throws, or "no error".
    static std::string ErrorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const PlatformError& error) {
            return error.what();
        }
        return "no error";
    }

    TempDir dir_;
    std::filesystem::path previous_;
    PosixFiles files_;
};

TEST_F(PosixFilesTest, MissingDataFileIsCreatedEmptyAndReadsAsZeros) {
    auto file = files_.OpenDataFile("orblis$.dat");
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(file->Read(0, buffer, sizeof buffer), 0u);
    EXPECT_EQ(std::string(buffer, 4), "\0\0\0\0"s);
    file->Close();
    EXPECT_EQ(ReadFile(dir_ / "orblis$.dat"), "");
}

TEST_F(PosixFilesTest, DataFileReadsAtOffsetsWithZerosPastTheEnd) {
    WriteFile(dir_ / "orblis$.dat", "ABCDE");
    auto file = files_.OpenDataFile("orblis$.dat");
    char buffer[6];
    EXPECT_EQ(file->Read(3, buffer, sizeof buffer), 2u);
    EXPECT_EQ(std::string(buffer, 6), "DE\0\0\0\0"s);
    EXPECT_EQ(file->Read(1, buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "BCD");
    EXPECT_EQ(file->Read(100, buffer, 2), 0u);
    EXPECT_EQ(std::string(buffer, 2), "\0\0"s);
    file->Close();
}

TEST_F(PosixFilesTest, DataFileThatIsNotWritableCanStillBeRead) {
    WriteFile(dir_ / "orblis$.dat", "XY");
    std::filesystem::permissions(dir_ / "orblis$.dat", std::filesystem::perms::owner_read);
    auto file = files_.OpenDataFile("orblis$.dat");
    char buffer[2];
    EXPECT_EQ(file->Read(0, buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "XY");
}

TEST_F(PosixFilesTest, TextFileLinesEndInCrLfAndCreatingTruncates) {
    WriteFile(dir_ / "orblis$.tmp", "an older and longer job file\r\n");
    auto file = files_.CreateTextFile("orblis$.tmp");
    file->WriteLine(" 1   32808   4096  orblis$.dat");
    file->WriteLine("");
    file->Close();
    EXPECT_EQ(ReadFile(dir_ / "orblis$.tmp"), " 1   32808   4096  orblis$.dat\r\n\r\n");
    // The older file is gone, under any name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

struct AppendCase {
    const char* Label;
    std::optional<std::string> Before;  // none: the file is missing
    std::string After;                  // once the line "X" is appended
};

void PrintTo(const AppendCase& c, std::ostream* out) { *out << c.Label; }

class AppendTextFile : public PosixFilesTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendTextFile, StartsAtTheEndOfTextByteOfTheLast128Bytes) {
    const AppendCase& c = GetParam();
    if (c.Before) WriteFile(dir_ / "kelvar.lst", *c.Before);
    auto file = files_.AppendTextFile("kelvar.lst");
    file->WriteLine("X");
    file->Close();
    EXPECT_EQ(ReadFile(dir_ / "kelvar.lst"), c.After);
}

const std::string Filler(200, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, AppendTextFile,
    ::testing::Values(AppendCase{"missing file is created", std::nullopt, "X\r\n"},
                      AppendCase{"empty file", "", "X\r\n"},
                      AppendCase{"after the last line", "L1\r\n", "L1\r\nX\r\n"},
                      AppendCase{"end-of-text byte at the end", "L1\r\n\x1A", "L1\r\nX\r\n"},
                      AppendCase{"only an end-of-text byte", "\x1A", "X\r\n"},
                      AppendCase{"first of two end-of-text bytes", "L1\r\n\x1A\x1A", "L1\r\nX\r\n"},
                      AppendCase{"bytes after the end-of-text byte are cut", "L1\r\n\x1Ajunk",
                                 "L1\r\nX\r\n"},
                      AppendCase{"end-of-text byte first of the last 128",
                                 Filler.substr(0, 72) + "\x1A" + Filler.substr(0, 127),
                                 Filler.substr(0, 72) + "X\r\n"},
                      AppendCase{"end-of-text byte just before the last 128 is kept",
                                 Filler.substr(0, 71) + "\x1A" + Filler.substr(0, 128),
                                 Filler.substr(0, 71) + "\x1A" + Filler.substr(0, 128) + "X\r\n"},
                      AppendCase{"earlier end-of-text byte kept, later one used",
                                 "\x1A" + Filler + "\x1A" + "zz", "\x1A" + Filler + "X\r\n"}),
    orblis::testing::PrintedName());

TEST_F(PosixFilesTest, DeletingRemovesTheFileAndAMissingFileIsAnError) {
    WriteFile(dir_ / "orblis$.tmp", "x");
    files_.DeleteFile("orblis$.tmp");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "orblis$.tmp"));
    EXPECT_EQ(ErrorOf([&] { files_.DeleteFile("orblis$.tmp"); }),
              "cannot delete orblis$.tmp: No such file or directory");
}

// Runs action as a user without privileges where this test runs as root (for
// whom a read-only directory is writable); the error text it throws.
std::string ErrorWithoutPrivileges(const std::function<void()>& action) {
    auto errorOf = [&] {
        try {
            action();
        } catch (const PlatformError& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    if (::geteuid() != 0) return errorOf();
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        const std::string text = errorOf();
        const ssize_t n = ::write(fds[1], text.data(), text.size());
        ::_exit(n < 0 ? 1 : 0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

TEST_F(PosixFilesTest, FilesInAReadOnlyDirectoryCannotBeMade) {
    std::filesystem::permissions(
        dir_.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                         std::filesystem::perms::others_exec);
    if (::geteuid() != 0) {
        std::filesystem::permissions(dir_.Path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
    }
    EXPECT_EQ(ErrorWithoutPrivileges([&] { files_.CreateTextFile("orblis$.tmp"); }),
              "cannot create orblis$.tmp: Permission denied");
    EXPECT_EQ(ErrorWithoutPrivileges([&] { files_.AppendTextFile("kelvar.lst"); }),
              "cannot open kelvar.lst: Permission denied");
    EXPECT_EQ(ErrorWithoutPrivileges([&] { files_.OpenDataFile("orblis$.dat"); }),
              "cannot open orblis$.dat: Permission denied");
    std::filesystem::permissions(dir_.Path(), std::filesystem::perms::owner_all);
}

// A file size limit of 10 bytes stands in for a full disk while action runs;
// the error text it throws.
std::string ErrorWithTenBytes(const std::function<void()>& action) {
    struct rlimit before;
    if (::getrlimit(RLIMIT_FSIZE, &before) != 0) return "no limit";
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit limit = before;
    limit.rlim_cur = 10;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string error = "no error";
    try {
        action();
    } catch (const PlatformError& e) {
        error = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    return error;
}

// The write that crosses the limit is cut short, and the line must not stay
// half-written.
TEST_F(PosixFilesTest, ALineThatDoesNotFitIsTakenBackWhole) {
    WriteFile(dir_ / "kelvar.lst", "L1\r\n");
    auto file = files_.AppendTextFile("kelvar.lst");
    const std::string error = ErrorWithTenBytes([&] {
        file->WriteLine("ok");  // up to byte 8
        file->WriteLine("too long");
    });
    EXPECT_EQ(error, "cannot write kelvar.lst: File too large");
    EXPECT_EQ(ReadFile(dir_ / "kelvar.lst"), "L1\r\nok\r\n");
}

// A job file that cannot be written whole never takes the name: the one before
// stays, and the new one goes.
TEST_F(PosixFilesTest, AJobFileThatDoesNotFitLeavesTheOneBefore) {
    WriteFile(dir_ / "orblis$.tmp", " 1   32808   4096  orblis$.dat\r\n");
    const std::string error = ErrorWithTenBytes([&] {
        auto file = files_.CreateTextFile("orblis$.tmp");
        file->WriteLine(" 1   40960   2048  orblis$.dat");
        file->Close();
    });
    EXPECT_EQ(error, "cannot write orblis$.tmp: File too large");
    EXPECT_EQ(ReadFile(dir_ / "orblis$.tmp"), " 1   32808   4096  orblis$.dat\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// What a failure of action is about, as the way out after it sees it: "NAME"
// (the thing under that name, which stays), "the new file" (what stands under
// the name is untouched), or "no error".
std::string AboutOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileError& error) {
        return error.Name;
    } catch (const PlatformError&) {
        return "the new file";
    }
    return "no error";
}

TEST_F(PosixFilesTest, AFailureTellsWhetherItIsAboutWhatStandsUnderTheName) {
    std::filesystem::create_directory(dir_ / "orblis$.dat");
    EXPECT_EQ(AboutOf([&] { files_.OpenDataFile("orblis$.dat"); }), "orblis$.dat");
    EXPECT_EQ(AboutOf([&] { files_.AppendTextFile("orblis$.dat"); }), "orblis$.dat");
    EXPECT_EQ(AboutOf([&] { files_.DeleteFile("orblis$.tmp"); }), "orblis$.tmp");
    std::filesystem::create_directory(dir_ / "orblis$.tmp");
    EXPECT_EQ(AboutOf([&] { files_.CreateTextFile("orblis$.tmp")->Close(); }), "orblis$.tmp");
    std::filesystem::remove(dir_ / "orblis$.tmp");
    std::string writeFailure;
    ErrorWithTenBytes([&] {
        writeFailure = AboutOf([&] {
            auto file = files_.CreateTextFile("orblis$.tmp");
            file->WriteLine(" 1   40960   2048  orblis$.dat");
        });
    });
    EXPECT_EQ(writeFailure, "the new file");
    EXPECT_EQ(AboutOf([&] { files_.DeleteFileIfPresent("orblis$.tmp"); }), "no error");
}

// After a failure the run removes what it made: the job file and the dump,
// but not the one the failure was about, nor a list it appended to, nor a
// file that took a name after the run had deleted its own there.
TEST_F(PosixFilesTest, RemoveMadeFilesTakesOnlyTheRunsOwnFiles) {
    WriteFile(dir_ / "kelvar.lst", "L1\r\n");
    auto job = files_.CreateTextFile("orblis$.tmp");
    job->WriteLine("J");
    job->Close();
    files_.OpenDataFile("orblis$.dat")->Close();
    files_.OpenDataFile("dump.two")->Close();
    auto list = files_.AppendTextFile("kelvar.lst");
    list->WriteLine("L2");
    list->Close();
    files_.DeleteFile("dump.two");
    WriteFile(dir_ / "dump.two", "someone else's");

    files_.RemoveMadeFiles("orblis$.dat");
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::set<std::string>{"dump.two", "kelvar.lst", "orblis$.dat"}));
    EXPECT_EQ(ReadFile(dir_ / "kelvar.lst"), "L1\r\nL2\r\n");
}

// A kill in the middle of a job file's write (the file size limit's signal,
// which ends the process as SIGKILL does) leaves no file of any name: the
// new file has none until it is whole.
TEST_F(PosixFilesTest, AKillWhileAJobFileIsWrittenLeavesNoFile) {
    if (!orblis::testing::MakesUnnamedFiles(dir_.Path())) {
        GTEST_SKIP() << "the file system of " << dir_.Path() << " makes no files of no name";
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit none {};
        ::setrlimit(RLIMIT_FSIZE, &none);
        auto file = files_.CreateTextFile("orblis$.tmp");
        file->WriteLine(" 1   32808   4096  orblis$.dat");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
}

// However many hidden names are taken when the job file is written (here the
// two thousand that a counter from 0 would try first, for this process), it
// takes its name, and they stay as they were.
TEST_F(PosixFilesTest, TakenHiddenNamesNeverBlockTheJobFile) {
    for (int n = 0; n < 2000; ++n) {
        WriteFile(dir_ / (".orblis-" + std::to_string(::getpid()) + "-" + std::to_string(n)), "");
    }
    auto file = files_.CreateTextFile("orblis$.tmp");
    file->WriteLine("J");
    file->Close();
    EXPECT_EQ(ReadFile(dir_ / "orblis$.tmp"), "J\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()),
                            std::filesystem::directory_iterator()),
              2001);
}

namespace fs = std::filesystem;
using orblis::testing::PlantedKind;

class PlantedWorkFiles : public PosixFilesTest, public ::testing::WithParamInterface<PlantedKind> {
protected:
    void SetUp() override {
        PosixFilesTest::SetUp();
        outside_ = dir_.MakeDir("outside");
        orblis::testing::WriteUserFile(outside_);
        // A FIFO opened to wait for a writer would end the test here.
        ::alarm(20);
    }
    void TearDown() override {
        ::alarm(0);
        PosixFilesTest::TearDown();
    }

    // Plants the case's thing under name; false (the case skipped) when the
    // system does not let it be made.
    bool Plant(const std::string& name) { return GetParam().Plant(dir_ / name, outside_); }

    fs::path outside_;
};

// The job file is written anew and takes the name, replacing the thing there
// as such; only a directory cannot be replaced so.
TEST_P(PlantedWorkFiles, TheJobFileReplacesWhatStandsUnderItsName) {
    if (!Plant("orblis$.tmp")) GTEST_SKIP() << "cannot make " << GetParam().Label;
    const bool directory = GetParam().Refusal.starts_with("a directory");
    const std::string error = ErrorOf([&] {
        auto file = files_.CreateTextFile("orblis$.tmp");
        file->WriteLine(" 1   32808   4096  orblis$.dat");
        file->Close();
    });
    EXPECT_EQ(error, directory ? "cannot create orblis$.tmp: Is a directory" : "no error");
    if (!directory) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "orblis$.tmp")));
        EXPECT_EQ(ReadFile(dir_ / "orblis$.tmp"), " 1   32808   4096  orblis$.dat\r\n");
        EXPECT_EQ(fs::hard_link_count(dir_ / "orblis$.tmp"), 1u);
    }
    EXPECT_TRUE(orblis::testing::OutsideUntouched(outside_));
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

TEST_P(PlantedWorkFiles, TheDumpIsNotReadFromIt) {
    if (!Plant("orblis$.dat")) GTEST_SKIP() << "cannot make " << GetParam().Label;
    const auto kind = fs::symlink_status(dir_ / "orblis$.dat").type();
    EXPECT_EQ(ErrorOf([&] { files_.OpenDataFile("orblis$.dat"); }),
              "cannot read orblis$.dat: " + GetParam().Refusal);
    EXPECT_EQ(fs::symlink_status(dir_ / "orblis$.dat").type(), kind) << "left as it was";
    EXPECT_TRUE(orblis::testing::OutsideUntouched(outside_));
}

TEST_P(PlantedWorkFiles, TheListIsNotWrittenIntoIt) {
    if (!Plant("kelvar.lst")) GTEST_SKIP() << "cannot make " << GetParam().Label;
    const auto kind = fs::symlink_status(dir_ / "kelvar.lst").type();
    EXPECT_EQ(ErrorOf([&] { files_.AppendTextFile("kelvar.lst"); }),
              "cannot write kelvar.lst: " + GetParam().Refusal);
    EXPECT_EQ(fs::symlink_status(dir_ / "kelvar.lst").type(), kind) << "left as it was";
    EXPECT_TRUE(orblis::testing::OutsideUntouched(outside_));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedWorkFiles,
                         ::testing::ValuesIn(orblis::testing::PlantedKinds()),
                         orblis::testing::PrintedName());

}  // namespace
}  // namespace orblis::platform
