// The fakes of tests/fakes are what every test of the program's logic stands
// on; these pin the parts of their contract that mirror the real platform.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/fakes/Fakes.h"
#include "tests/fixtures/FileLayerTests.h"

namespace orblis::testing {
namespace {

// FakeFiles on the cases that every file layer shares.
struct FakeLayer {
    FakeFiles files;
    Files& Tested() { return files; }
    void Put(const std::string& name, const Bytes& bytes) { files.SetContent(name, bytes); }
    std::optional<Bytes> Get(const std::string& name) {
        if (!files.Exists(name)) return std::nullopt;
        return files.Content(name);
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, FileLayerTest, FakeLayer);

// What only the fake keeps: its handles and its log. It cuts the end-of-text
// byte of a file it appends to at the first line, where the real layer cuts it
// as the file opens.
TEST(FakeFilesTest, HandlesAreCountedAndLogged) {
    FakeFiles files;
    files.SetContent("kelvar.lst", "OLD\r\n\x1A");
    files.AppendTextFile("kelvar.lst")->Close();
    EXPECT_EQ(files.Content("kelvar.lst"), "OLD\r\n\x1A");
    auto list = files.AppendTextFile("kelvar.lst");
    list->WriteLine("NEW");
    EXPECT_EQ(files.OpenHandles(), 1);
    list->Close();
    EXPECT_EQ(files.OpenHandles(), 0);

    files.ClearLog();
    files.SetContent("d", "abc");
    files.OpenDataFile("d")->Close();
    files.OpenDataFile("new")->Close();
    EXPECT_TRUE(files.Exists("new"));
    EXPECT_EQ(files.Log(),
              (std::vector<std::string>{"open d", "close d", "open new", "close new"}));
}

TEST(FakeFilesTest, ErrorTexts) {
    FakeFiles files;
    files.SetContent("w", "");
    files.FailOn(FakeFiles::Operation::Open, "o", "Is a directory");
    files.FailOn(FakeFiles::Operation::Create, "c");
    files.FailOn(FakeFiles::Operation::Append, "a", "Disk quota exceeded");
    files.FailOn(FakeFiles::Operation::Write, "w", "No space left on device");
    auto message = [](auto action) -> std::string {
        try {
            action();
        } catch (const PlatformError& error) {
            return error.what();
        }
        return "no error";
    };
    EXPECT_EQ(message([&] { files.OpenDataFile("o"); }), "cannot open o: Is a directory");
    EXPECT_EQ(message([&] { files.CreateTextFile("c"); }), "cannot create c: Permission denied");
    EXPECT_EQ(message([&] { files.AppendTextFile("a"); }),
              "cannot append to a: Disk quota exceeded");
    EXPECT_EQ(message([&] { files.CreateTextFile("w")->WriteLine("x"); }),
              "cannot write w: No space left on device");
}

TEST(ScriptedReaderTest, ServesTheJobsOrReportsAsTheReaderWould) {
    struct ReaderCase {
        const char* Title;
        Bytes CommandLine;
        Bytes JobFile;
        int Status;
        Bytes ErrorLine;
        Bytes Target;  // what the file "t" holds afterwards ("-" for missing)
    };
    const ReaderCase cases[] = {
        {"a range inside the disc", "kelvar.exe j>nul", " 1   2   3  t\r\n", 0, "", "234"},
        {"a range past the end", "kelvar.exe j>nul", " 1   8   5  t\r\n", 0, "", "89"},
        {"a count of 0", "kelvar.exe j>nul", " 1   2   0  t\r\n", 0, "", ""},
        {"a negative count", "kelvar.exe j>nul", " 1   2  -5  t\r\n", 0, "", ""},
        {"another program", "kelvar j>nul", " 1   2   3  t\r\n", 127, "sh: kelvar j>nul: not found",
         "-"},
        {"no job file", "kelvar.exe none>nul", "", 2, "kelvar: none: No such file or directory",
         "-"},
        {"a line without its line end", "kelvar.exe j>nul", " 1   2   3  t", 2,
         "kelvar: j: line 1: not a job line", "-"},
        {"a malformed second line", "kelvar.exe j>nul", " 1   2   3  t\r\n1 2 3 t\r\n", 2,
         "kelvar: j: line 2: not a job line", "-"},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.Title);
        FakeFiles files;
        if (!c.JobFile.empty()) files.SetContent("j", c.JobFile);
        ScriptedReader reader(files, "0123456789");
        CommandResult result = reader.Run(c.CommandLine);
        EXPECT_EQ(result.ExitStatus, c.Status);
        EXPECT_EQ(result.FirstErrorLine, c.ErrorLine);
        EXPECT_EQ(files.Exists("t") ? files.Content("t") : "-", c.Target);
        EXPECT_EQ(reader.Runs(), 1);
    }
}

TEST(ScriptedReaderTest, PlannedOutcomes) {
    FakeFiles files;
    files.SetContent("j", " 1   0   2  t\r\n");
    ScriptedReader reader(files, "ab");
    reader.SetOutcomeOfRun(2, ScriptedReader::Outcome::Fail, "kelvar: broken");
    reader.SetOutcomeOfRun(3, ScriptedReader::Outcome::DoNothing);
    EXPECT_EQ(reader.Run("kelvar.exe j>nul").ExitStatus, 0);
    files.Remove("t");
    CommandResult failed = reader.Run("kelvar.exe j>nul");
    EXPECT_EQ(failed.ExitStatus, 1);
    EXPECT_EQ(failed.FirstErrorLine, "kelvar: broken");
    EXPECT_EQ(reader.Run("kelvar.exe j>nul").ExitStatus, 0);
    EXPECT_FALSE(files.Exists("t"));
    reader.Run("kelvar.exe j>nul");
    EXPECT_EQ(files.Content("t"), "ab");
    EXPECT_EQ(reader.LastJobs(), (std::vector<ReaderJob>{{1, 0, 2, "t"}}));
}

TEST(FakeKeyboardTest, RunsOutOfKeysIntoAForcedStopNeverAHang) {
    FakeKeyboard keys({"a", Bytes("\0\x48", 2)});
    keys.RaiseForcedStopAfter(2);
    EXPECT_EQ(keys.ReadKey(false), "a");
    EXPECT_FALSE(keys.ForcedStopPending());
    EXPECT_EQ(keys.ReadKey(true), Bytes("\0\x48", 2));
    EXPECT_TRUE(keys.ForcedStopPending());

    FakeKeyboard empty;
    EXPECT_EQ(empty.ReadKey(false), "");
    EXPECT_FALSE(empty.ForcedStopPending());
    EXPECT_EQ(empty.ReadKey(true), "");
    EXPECT_TRUE(empty.ForcedStopPending());
    EXPECT_THROW(for (int i = 0; i < 2000; ++i) empty.ReadKey(true), std::logic_error);
}

}  // namespace
}  // namespace orblis::testing
