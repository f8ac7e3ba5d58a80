#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/PosixFiles.h"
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

TEST_F(PosixFilesTest, WriteToAFullDeviceIsAnError) {
    auto file = files_.CreateTextFile("/dev/full");
    EXPECT_EQ(ErrorOf([&] { file->WriteLine("A"); }),
              "cannot write /dev/full: No space left on device");
}

// A file size limit stands in for a full disk: the write that crosses it is
// cut short, and the line must not stay half-written.
TEST_F(PosixFilesTest, ALineThatDoesNotFitIsTakenBackWhole) {
    WriteFile(dir_ / "kelvar.lst", "L1\r\n");
    struct rlimit before;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    std::string error;
    {
        auto file = files_.AppendTextFile("kelvar.lst");
        struct rlimit limit = before;
        limit.rlim_cur = 10;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        file->WriteLine("ok");  // up to byte 8
        error = ErrorOf([&] { file->WriteLine("too long"); });
        ::setrlimit(RLIMIT_FSIZE, &before);
    }
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(error, "cannot write kelvar.lst: File too large");
    EXPECT_EQ(ReadFile(dir_ / "kelvar.lst"), "L1\r\nok\r\n");
}

}  // namespace
}  // namespace orblis::platform
