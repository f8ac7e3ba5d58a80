// Copies named on a thread of their own: in the order they were pushed, each
// failure told once and in its place, nothing left of a copy that failed, and
// the same files as when each copy is named at once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "reader/output/CommitQueue.h"
#include "tests/fixtures/TempDir.h"
#include "tests/reader/Bytes.h"
#include "tests/reader/KelvarRun.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
using testing::Names;
using testing::ReadAll;
using testing::WriteAll;

// Works in a directory of its own, the current one while it runs: the names
// of the copies and of the messages are relative.
class CommitQueueTest : public ::testing::Test {
protected:
    void SetUp() override { fs::current_path(dir_.Path()); }
    void TearDown() override { fs::current_path(previous_); }

    // A copy of bytes under the target, its run the one line at start.
    static void Push(CommitQueue& commits, const std::string& target, const std::string& name,
                     int64_t start, const std::string& bytes, int64_t line) {
        auto file = std::make_unique<TargetFile>(name, true);
        ASSERT_EQ(write(file->Fd(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        file->Complete();
        TargetRun run;
        run.Lines.push_back(JobLine{1, start, static_cast<int64_t>(bytes.size()), target});
        run.FirstLine = line;
        commits.Push(std::move(file), name, std::move(run));
    }

    orblis::testing::TempDir dir_;
    const fs::path previous_ = fs::current_path();
};

TEST_F(CommitQueueTest, CopiesAreNamedInOrderAndFailuresToldInTheirPlace) {
    // A directory of a copy's name, which no copy may replace, and the
    // versions of one name with other ranges: every seventh line fails one
    // way, every eleventh the other.
    fs::create_directory(dir_ / "D3");
    WriteAll(dir_ / "D3" / "inside", "kept");
    std::vector<std::string> said;
    std::vector<std::string> expected;
    std::set<std::string> names;
    {
        WrittenTargets written;
        CommitQueue commits(
            written, [&](const std::string& message) { said.push_back(message); }, 3);
        for (int i = 0; i < 200; ++i) {
            const std::string bytes = testing::RandomBytes(100 + i, i);
            if (i == 3) {
                Push(commits, "D3;1", "D3", i * 2048, bytes, i + 1);
                expected.push_back("D3;1: Is a directory");
            } else if (i % 11 == 0 && i > 0) {
                // A;1 first came at line 1; its later versions ask for another range.
                Push(commits, "A;" + std::to_string(i), "A", i * 2048, bytes, i + 1);
                expected.push_back("A;" + std::to_string(i) +
                                   ": would replace A, written by line 1");
            } else {
                const std::string name = i == 0 ? "A" : 'F' + std::to_string(i);
                Push(commits, name + ";1", name, i * 2048, bytes, i + 1);
                names.insert(name);
            }
        }
        commits.Drain();
        EXPECT_TRUE(commits.Failed());
        // Drained: the caller may name a copy itself, and the queue goes on.
        Push(commits, "LAST;1", "LAST", 0, "last", 201);
        names.insert("LAST");
    }
    EXPECT_EQ(said, expected);
    names.insert("D3");
    EXPECT_EQ(Names(dir_.Path()), names) << "no hidden file is left behind";
    EXPECT_EQ(ReadAll(dir_ / "A"), testing::RandomBytes(100, 0));
    EXPECT_EQ(ReadAll(dir_ / "F199"), testing::RandomBytes(299, 199));
    EXPECT_EQ(ReadAll(dir_ / "D3" / "inside"), "kept");
    EXPECT_EQ(ReadAll(dir_ / "LAST"), "last");
}

TEST_F(CommitQueueTest, ACopyPushedAgainReplacesTheFileOnlyWhenTheRangesAreTheSame) {
    WriteAll(dir_ / "OLD", "the user's");
    std::vector<std::string> said;
    {
        WrittenTargets written;
        CommitQueue commits(written, [&](const std::string& message) { said.push_back(message); });
        Push(commits, "OLD;1", "OLD", 0, "first", 1);
        Push(commits, "OLD;1", "OLD", 0, "again", 2);
        Push(commits, "OLD;2", "OLD", 2048, "other", 3);
    }
    EXPECT_EQ(said, std::vector<std::string>{"OLD;2: would replace OLD, written by line 2"});
    EXPECT_EQ(ReadAll(dir_ / "OLD"), "again");
    EXPECT_EQ(Names(dir_.Path()), std::set<std::string>{"OLD"});
}

}  // namespace
}  // namespace kelvar
