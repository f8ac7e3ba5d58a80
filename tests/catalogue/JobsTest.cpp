#include <gtest/gtest.h>

#include <climits>

#include "catalogue/DirectoryRecords.h"
#include "catalogue/Jobs.h"
#include "model/Texts.h"
#include "tests/catalogue/CatalogueRig.h"
#include "tests/fixtures/ScreenText.h"

namespace orblis::testing {
namespace {

TEST(JobLineTest, NumberItems) {
    struct NumberCase {
        int64_t Value;
        const char* Text;
    };
    const NumberCase cases[] = {
        {0, " 0 "},
        {1, " 1 "},
        {32808, " 32808 "},
        {-1, "-1 "},
        {-2048, "-2048 "},
        {INT32_MAX, " 2147483647 "},
        {INT64_MAX, " 9223372036854775807 "},
        {INT64_MIN, "-9223372036854775808 "},
    };
    for (const NumberCase& c : cases) EXPECT_EQ(NumberItem(c.Value), c.Text) << c.Value;
}

TEST(JobLineTest, Lines) {
    struct LineCase {
        const char* Title;
        int64_t Start;
        int64_t Count;
        Bytes Target;
        Bytes Line;
    };
    const LineCase cases[] = {
        {"the first dump job of start-up", 32808, 4096, "orblis$.dat",
         " 1   32808   4096  orblis$.dat"},
        {"a copy of A.TXT;1 at block 17", 17 * 2048, 1234, "A.TXT;1", " 1   34816   1234  A.TXT;1"},
        {"a count of 0", 40960, 0, "orblis$.dat", " 1   40960   0  orblis$.dat"},
        {"a negative count", 40960, -2048, "orblis$.dat", " 1   40960  -2048  orblis$.dat"},
        {"a negative start", -65536, 4096, "orblis$.dat", " 1  -65536   4096  orblis$.dat"},
        {"a start of 2^31", 1048576LL * 2048, 1, "X", " 1   2147483648   1  X"},
        {"a start past 2^32", 4294967295LL * 2048, 4294967295LL, "X",
         " 1   8796093020160   4294967295  X"},
        {"CR and LF of a target become _", 0, 1, "EVIL\r\n 1   0   9  x",
         " 1   0   1  EVIL__ 1   0   9  x"},
        {"a lone LF and other control bytes", 0, 1, "A\nB\x1B[2J\t", " 1   0   1  A_B\x1B[2J\t"},
        {"the end-of-text byte becomes _", 0, 1, "A\x1A.TXT;1\x1A", " 1   0   1  A_.TXT;1_"},
        {"other bytes stay as they are", 0, 1, Bytes("\x81\x5C/..;1 \0", 10),
         Bytes(" 1   0   1  \x81\x5C/..;1 \0", 22)},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.Title);
        EXPECT_EQ(JobLine(1, c.Start, c.Count, c.Target), c.Line);
    }
    EXPECT_EQ(JobLine(1, 32808, 4096, DumpFileName).size(), 30u);
}

TEST(JobLineTest, ReaderCommandLine) {
    EXPECT_EQ(ReaderCommandLine(), "kelvar.exe orblis$.tmp>nul");
}

TEST(RequestDumpTest, WritesOneJobLineAndRunsTheReaderFromRow1Column80) {
    CatalogueRig rig;
    Bytes disc(40000, 'x');
    disc.replace(32808, 5, "LABEL");
    rig.Reader.SetDisc(disc);
    int cursorRow = 0, cursorColumn = 0;
    Bytes jobFileAtRun;
    rig.Reader.OnRun = [&](int) {
        cursorRow = rig.Program.Screen.CursorRow();
        cursorColumn = rig.Program.Screen.CursorColumn();
        jobFileAtRun = rig.Files.Content(JobFileName);
    };
    const Bytes failure = RequestDump(rig.Program, 32808, 4096);

    EXPECT_EQ(jobFileAtRun, " 1   32808   4096  orblis$.dat\r\n");
    EXPECT_EQ(cursorRow, 1);
    EXPECT_EQ(cursorColumn, 80);
    EXPECT_EQ(rig.Reader.CommandLines(), std::vector<Bytes>{"kelvar.exe orblis$.tmp>nul"});
    // The job file is closed before the reader runs, and left in place after.
    EXPECT_EQ(rig.Files.OpenHandles(), 0);
    EXPECT_EQ(rig.Files.Content(JobFileName), jobFileAtRun);
    EXPECT_EQ(rig.Files.Content(DumpFileName), disc.substr(32808, 4096));
    EXPECT_EQ(failure, "");
}

TEST(RequestDumpTest, TwoJobsLeaveOnlyTheSecondLine) {
    CatalogueRig rig;
    rig.Reader.SetDisc(Bytes(100000, 'y'));
    RequestDump(rig.Program, 32808, 4096);
    RequestDirectoryDump(rig.Program, 20, 2048);
    EXPECT_EQ(rig.Files.Content(JobFileName), " 1   40960   2048  orblis$.dat\r\n");
    EXPECT_EQ(rig.Reader.Runs(), 2);
}

TEST(RequestDumpTest, DirectoryAndRootDumpsComputeStartAndCountIn64Bits) {
    struct DumpCase {
        const char* Title;
        uint32_t DirExtent;
        int32_t RootBlocks;
        int64_t ReadStart;
        int64_t ReadLength;
        const char* JobFile;
    };
    const DumpCase cases[] = {
        {"one block at 20", 20, 1, 40960, 2048, " 1   40960   2048  orblis$.dat\r\n"},
        {"RootBlocks 0", 20, 0, 40960, 0, " 1   40960   0  orblis$.dat\r\n"},
        {"RootBlocks -1", 20, -1, 40960, -2048, " 1   40960  -2048  orblis$.dat\r\n"},
        {"RootBlocks -32768", 20, -32768, 40960, -67108864,
         " 1   40960  -67108864  orblis$.dat\r\n"},
        {"an extent at 2 GiB", 1048576, 1, 2147483648LL, 2048,
         " 1   2147483648   2048  orblis$.dat\r\n"},
        {"the last extent, past 8 TiB", 0xFFFFFFFF, 1, 8796093020160LL, 2048,
         " 1   8796093020160   2048  orblis$.dat\r\n"},
        // The table's 4096 rows fit in 4096 blocks: no dump asks for more.
        {"4096 blocks", 20, 4096, 40960, 8388608, " 1   40960   8388608  orblis$.dat\r\n"},
        {"4097 blocks", 20, 4097, 40960, 8388608, " 1   40960   8388608  orblis$.dat\r\n"},
        {"RootBlocks 32767", 20, 32767, 40960, 8388608, " 1   40960   8388608  orblis$.dat\r\n"},
        {"4 GiB", 0xFFFFFFFF, 2097152, 8796093020160LL, 8388608,
         " 1   8796093020160   8388608  orblis$.dat\r\n"},
    };
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.Title);
        CatalogueRig rig;
        RequestRootDump(rig.Program, c.DirExtent, c.RootBlocks);
        EXPECT_EQ(rig.DumpJob().Start, c.ReadStart);
        EXPECT_EQ(rig.DumpJob().Count, c.ReadLength);
        EXPECT_EQ(rig.Files.Content(JobFileName), c.JobFile);
    }
}

// Each run gives its own line; a load shows the first (LoadListingTest).
TEST(RunReaderTest, ReturnsTheFailureLineOfEachRun) {
    CatalogueRig rig;
    rig.Reader.SetOutcomeOfRun(1, ScriptedReader::Outcome::Fail,
                               "kelvar: /dev/cdrom: No medium found");
    rig.Reader.SetOutcomeOfRun(2, ScriptedReader::Outcome::Fail, "kelvar: second failure");
    rig.Files.SetContent(JobFileName, " 1   0   0  orblis$.dat\r\n");

    EXPECT_EQ(RunReader(rig.Program, ReadingWord), "kelvar: /dev/cdrom: No medium found");
    EXPECT_EQ(RunReader(rig.Program, ReadingWord), "kelvar: second failure");
    EXPECT_EQ(RunReader(rig.Program, ReadingWord), "");
}

// A dump job's reports read as a read, not a copy: the one file, orblis$.dat.
TEST(RunReaderTest, ADumpJobShowsItsProgressAsARead) {
    CatalogueRig rig;
    ReaderProgress report;
    report.FilesTotal = 1;
    report.BytesDone = 4096;
    report.BytesTotal = 8192;
    report.Rate = 2048;
    report.Name = DumpFileName;
    rig.Reader.Reports = {report};
    std::string row;
    rig.Reader.AfterReport = [&](size_t) { row = RowUtf8(rig.Screen, 25); };
    RequestDump(rig.Program, 0, 8192);
    EXPECT_EQ(
        row, "╰┤ 読込中 0/1個  50% orblis$.dat" + std::string(30, ' ') + "2KB/s" + "  1/  0 頁 ├╯");
}

TEST(RunReaderTest, AFailureWithoutAnErrorLineStillGetsOne) {
    CatalogueRig rig;
    rig.Reader.SetOutcome(ScriptedReader::Outcome::Fail, "");
    EXPECT_EQ(RunReader(rig.Program, ReadingWord), "kelvar.exe: exit status 1");
    // Not "exit status 137": the reader did not exit, a signal ended it.
    rig.Reader.SetOutcome(ScriptedReader::Outcome::Killed);
    EXPECT_EQ(RunReader(rig.Program, ReadingWord), "kelvar.exe: killed by signal 9");
}

TEST(RunReaderTest, AJobFileThatCannotBeWrittenIsAPlatformError) {
    CatalogueRig rig;
    rig.Files.FailOn(FakeFiles::Operation::Create, JobFileName, "Read-only file system");
    try {
        RequestDump(rig.Program, 0, 0);
        FAIL() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_STREQ(error.what(), "cannot create orblis$.tmp: Read-only file system");
    }
    EXPECT_EQ(rig.Reader.Runs(), 0);
}

// An append starts at an end-of-text byte near the end of the list file, so
// one left in a listed name would cut that line short at the next append.
TEST(JobLineTest, AnEndOfTextByteInANameLeavesTheListFileWhole) {
    FakeFiles files;
    for (const char* name : {"A\x1A.TXT;1", "B.TXT;1"}) {
        auto file = files.AppendTextFile(ListFileName);
        file->WriteLine(JobLine(1, 2048, 5, name));
        file->Close();
    }
    EXPECT_EQ(files.Content(ListFileName), " 1   2048   5  A_.TXT;1\r\n 1   2048   5  B.TXT;1\r\n");
}

// The hardening of the target seen from the reader's side: a name from the
// disc cannot add a job.
TEST(RunReaderTest, ADiscNameWithALineEndStaysOneJob) {
    CatalogueRig rig;
    rig.Reader.SetDisc(Bytes(50000, 'z'));
    {
        auto file = rig.Files.CreateTextFile(JobFileName);
        file->WriteLine(JobLine(1, 40960, 5, "A\r\n 1   0   40000  victim"));
        file->Close();
    }
    RunReader(rig.Program, ReadingWord);
    ASSERT_EQ(rig.Reader.LastJobs().size(), 1u);
    EXPECT_EQ(rig.Reader.LastJobs()[0].Target, "A__ 1   0   40000  victim");
    EXPECT_FALSE(rig.Files.Exists("victim"));
}

}  // namespace
}  // namespace orblis::testing
