// The target file in both of its forms: a file of no name linked into place,
// and the hidden temporary file renamed into place, which is what file systems
// without O_TMPFILE get.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "reader/edge/LineError.h"
#include "reader/edge/TargetFile.h"
#include "tests/reader/Bytes.h"
#include "tests/reader/KelvarRun.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
using testing::Names;
using testing::ReadAll;
using testing::WriteAll;
using Waiting = TargetFile::Waiting;

void Write(const TargetFile& file, const std::string& bytes) {
    ASSERT_EQ(write(file.Fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

class TargetFileTest : public ::testing::TestWithParam<Waiting> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kelvar-target-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        if (GetParam() == Waiting::Unnamed &&
            TargetFile(Path("PROBE"), false).Form() != Waiting::Unnamed) {
            GTEST_SKIP() << "files of no name cannot be made here";
        }
        ASSERT_TRUE(Names(dir_).empty());
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // The names in the directory other than the hidden temporary ones.
    std::set<std::string> Visible() const {
        std::set<std::string> names;
        for (const auto& name : Names(dir_)) {
            if (!name.starts_with(".kelvar-")) names.insert(name);
        }
        return names;
    }
    // The hidden temporary names that a file of this form has while written.
    size_t Hidden() const { return Names(dir_).size() - Visible().size(); }
    size_t HiddenWhileWritten() const { return GetParam() == Waiting::Named ? 1 : 0; }

    fs::path dir_;
};

TEST_P(TargetFileTest, ANewFileIsSeenOnlyWhenComplete) {
    const mode_t mask = umask(027);
    {
        TargetFile file(Path("A.TXT"), true, GetParam());
        EXPECT_EQ(file.Form(), GetParam());
        Write(file, "complete");
        EXPECT_TRUE(Visible().empty());
        EXPECT_EQ(Hidden(), HiddenWhileWritten());
        file.Commit();
    }
    umask(mask);
    EXPECT_EQ(Names(dir_), std::set<std::string>{"A.TXT"});
    EXPECT_EQ(ReadAll(dir_ / "A.TXT"), "complete");
    EXPECT_EQ(fs::status(dir_ / "A.TXT").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_P(TargetFileTest, AnExistingNameIsReplacedOnlyWhenTheCopyIsComplete) {
    // The user's file, a link to a file outside, and a link to nothing: each
    // name is replaced as it is, the file a link points to never written.
    const fs::path outside = dir_.parent_path() / (dir_.filename().string() + "-outside");
    WriteAll(outside, "not to be written");
    WriteAll(dir_ / "OLD.TXT", "old content");
    fs::create_symlink(outside, dir_ / "LINK.TXT");
    fs::create_symlink(dir_ / "nowhere", dir_ / "DANGLING.TXT");
    const std::set<std::string> names = {"OLD.TXT", "LINK.TXT", "DANGLING.TXT"};
    // A copy is flushed and renamed over the name; the dump, which need not
    // be durable, swaps names with the old file.
    for (const bool durable : {true, false}) {
        for (const std::string& name : names) {
            TargetFile file(Path(name), durable, GetParam());
            Write(file, "new content of " + name);
            EXPECT_EQ(Visible(), names);
            file.Commit();
            EXPECT_FALSE(fs::is_symlink(dir_ / name)) << name;
            EXPECT_EQ(ReadAll(dir_ / name), "new content of " + name);
        }
        EXPECT_EQ(Names(dir_), names);
        EXPECT_EQ(ReadAll(outside), "not to be written");
        fs::create_symlink(outside, dir_ / "LINK.TXT.new");
        fs::rename(dir_ / "LINK.TXT.new", dir_ / "LINK.TXT");
        fs::remove(dir_ / "DANGLING.TXT");
        fs::create_symlink(dir_ / "nowhere", dir_ / "DANGLING.TXT");
    }
    fs::remove(outside);
}

TEST_P(TargetFileTest, TheFileANameBearsIsAskedAboutOnlyWhenItWouldBeReplaced) {
    const auto identity = [this](const char* name) {
        struct stat status;
        EXPECT_EQ(lstat(Path(name).c_str(), &status), 0) << name;
        return IdentityOf(status);
    };
    for (const bool durable : {true, false}) {
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        WriteAll(dir_ / "OLD.TXT", "old content");
        const FileIdentity old = identity("OLD.TXT");
        std::vector<FileIdentity> asked;
        const ReplaceCheck record = [&](const FileStatus& existing) {
            asked.push_back(existing.Identity);
        };
        {
            TargetFile file(Path("NEW.TXT"), durable, GetParam());
            Write(file, "new");
            const FileIdentity made = file.Commit(record);
            EXPECT_EQ(made, identity("NEW.TXT"));
        }
        EXPECT_TRUE(asked.empty()) << "a new name is not asked about";
        // Refused: the old file stays as it was and the copy is gone.
        {
            TargetFile file(Path("OLD.TXT"), durable, GetParam());
            Write(file, "refused");
            EXPECT_THROW(file.Commit([&](const FileStatus& existing) {
                asked.push_back(existing.Identity);
                throw LineError("would replace the disc image");
            }),
                         LineError);
        }
        EXPECT_EQ(asked, std::vector<FileIdentity>{old});
        EXPECT_EQ(ReadAll(dir_ / "OLD.TXT"), "old content");
        EXPECT_EQ(Names(dir_), (std::set<std::string>{"NEW.TXT", "OLD.TXT"}));
        // Let through: the name is the new file's.
        asked.clear();
        {
            TargetFile file(Path("OLD.TXT"), durable, GetParam());
            Write(file, "replaced");
            const FileIdentity made = file.Commit(record);
            EXPECT_EQ(made, identity("OLD.TXT"));
        }
        EXPECT_EQ(asked, std::vector<FileIdentity>{old});
        EXPECT_EQ(ReadAll(dir_ / "OLD.TXT"), "replaced");
        EXPECT_EQ(Names(dir_), (std::set<std::string>{"NEW.TXT", "OLD.TXT"}));
    }
}

TEST_P(TargetFileTest, AFileNotCommittedLeavesNothingAndTheOldFileAsItWas) {
    WriteAll(dir_ / "OLD.TXT", "old content");
    for (const char* name : {"OLD.TXT", "NEW.TXT"}) {
        TargetFile file(Path(name), true, GetParam());
        Write(file, "partial");
    }
    EXPECT_EQ(Names(dir_), std::set<std::string>{"OLD.TXT"});
    EXPECT_EQ(ReadAll(dir_ / "OLD.TXT"), "old content");
}

TEST_P(TargetFileTest, ACommitThatFailsLeavesNothingBehind) {
    fs::create_directory(dir_ / "DIR.TXT");
    WriteAll(dir_ / "DIR.TXT" / "inside", "kept");
    const struct {
        std::string name;
        std::string error;
    } cases[] = {
        {"DIR.TXT", "Is a directory"},
        {std::string(300, 'N'), "File name too long"},
    };
    for (const auto& c : cases) {
        for (const bool durable : {true, false}) {
            TargetFile file(Path(c.name), durable, GetParam());
            Write(file, "bytes");
            try {
                file.Commit();
                ADD_FAILURE() << c.error << ": no error";
            } catch (const LineError& error) {
                EXPECT_EQ(std::string(error.what()), c.error);
            }
            EXPECT_EQ(Names(dir_), std::set<std::string>{"DIR.TXT"});
        }
    }
    EXPECT_EQ(ReadAll(dir_ / "DIR.TXT" / "inside"), "kept");
}

TEST_P(TargetFileTest, TheModificationTimeIsTheCopysBeforeItIsSeen) {
    WriteAll(dir_ / "OLD.TXT", "old content");
    const timespec stamp{946684799, 123456789};  // 1999-12-31 23:59:59.123456789 UTC
    for (const char* name : {"NEW.TXT", "OLD.TXT"}) {
        TargetFile file(Path(name), true, GetParam());
        Write(file, "stamped");
        file.SetModificationTime(stamp);
        file.Commit();
        struct stat status;
        ASSERT_EQ(stat(Path(name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mtim.tv_sec, stamp.tv_sec) << name;
        EXPECT_EQ(status.st_mtim.tv_nsec, stamp.tv_nsec) << name;
    }
    // Without a time given the copy is as new as its last write.
    const time_t before = time(nullptr);
    TargetFile file(Path("NOW.TXT"), true, GetParam());
    Write(file, "now");
    file.Commit();
    struct stat status;
    ASSERT_EQ(stat(Path("NOW.TXT").c_str(), &status), 0);
    EXPECT_GE(status.st_mtim.tv_sec, before - 1);
}

TEST_P(TargetFileTest, ASignalRemovesWhatWasWritten) {
    WriteAll(dir_ / "OLD.TXT", "old content");
    const pid_t child = fork();
    if (child == 0) {
        RemoveTemporaryFileOnSignals();
        TargetFile file(Path("OLD.TXT"), true, GetParam());
        if (write(file.Fd(), "partial", 7) != 7) _exit(1);
        raise(SIGTERM);
        _exit(2);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(Names(dir_), std::set<std::string>{"OLD.TXT"});
    EXPECT_EQ(ReadAll(dir_ / "OLD.TXT"), "old content");
}

INSTANTIATE_TEST_SUITE_P(Forms, TargetFileTest, ::testing::Values(Waiting::Unnamed, Waiting::Named),
                         [](const auto& info) {
                             return info.param == Waiting::Unnamed ? "Unnamed" : "Named";
                         });

}  // namespace
}  // namespace kelvar
