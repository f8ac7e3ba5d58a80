#include <gtest/gtest.h>

#include "browser/Tagging.h"
#include "commands/FileList.h"
#include "model/Texts.h"
#include "screen/EntryList.h"
#include "tests/browser/TestProgram.h"

namespace orblis::testing {
namespace {

const Bytes TwoLines =
    " 1   2056192   400  F0004.TXT;1\r\n"
    " 1   2099200   2500  F0025.TXT;1\r\n";

void TagTwo(TestProgram& t) {
    t.Load(MakeDirectory(40));
    for (int i : {4, 25}) {
        t.PlaceCursor(i);
        ToggleTag(t.P);
    }
    t.PlaceCursor(30);
    t.Files.ClearLog();
}

struct ListCase {
    const char* Name;
    bool Exists;
    Bytes Before;
    Bytes After;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.Name; }

// The list file is only appended to; a DOS end-of-text byte near its end is
// written over.
const ListCase ListCases[] = {
    {"CreatedOnFirstUse", false, "", TwoLines},
    {"AppendedAfterEarlierLines", true, TwoLines, TwoLines + TwoLines},
    {"EndOfTextByteWrittenOver", true, "OLD\r\n\x1A", "OLD\r\n" + TwoLines},
};

class FileList : public ::testing::TestWithParam<ListCase> {};

TEST_P(FileList, AppendsOneLinePerTaggedFile) {
    const ListCase& c = GetParam();
    TestProgram t;
    TagTwo(t);
    if (c.Exists) t.Files.SetContent("kelvar.lst", c.Before);
    const Console before = t.P.Screen;
    const ViewState view = View(t.P);

    WriteFileList(t.P);

    EXPECT_EQ(t.Files.Content("kelvar.lst"), c.After);
    EXPECT_EQ(t.Files.Log(), (std::vector<std::string>{"append kelvar.lst", "write kelvar.lst",
                                                       "write kelvar.lst", "close kelvar.lst"}));
    // The message has been blanked again, with the bar's own blanks.
    EXPECT_TRUE(SameCells(before, t.P.Screen));
    EXPECT_EQ(View(t.P), view);
    EXPECT_EQ(t.Reader.Runs(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileList, ::testing::ValuesIn(ListCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(WriteFileList, TwoUsesWithTheSameTagsWriteEveryLineTwice) {
    TestProgram t;
    TagTwo(t);
    WriteFileList(t.P);
    WriteFileList(t.P);
    EXPECT_EQ(t.Files.Content("kelvar.lst"), TwoLines + TwoLines);
}

TEST(WriteFileList, ShowsItsMessageWhileTheFileIsOpen) {
    TestProgram t;
    TagTwo(t);
    // The console's step hook runs before each drawing step, so the first step
    // after the lines are written sees the file written and the message shown.
    Bytes bar;
    t.P.Screen.SetStepHook([&] {
        if (bar.empty() && t.Files.Content("kelvar.lst") == TwoLines) {
            bar = t.P.Screen.RowBytes(25).substr(3, 20);
        }
    });
    WriteFileList(t.P);
    EXPECT_EQ(bar, FileListMessage);
}

// A reader's failure line (longer than the message) stands on row 25: the
// message stands there alone, and afterwards the bar is as it was before the
// failure.
TEST(WriteFileList, TheMessageReplacesAFailureLine) {
    TestProgram t;
    TagTwo(t);
    const Console clean = t.P.Screen;
    Bytes writing = clean.RowBytes(25);
    writing.replace(3, FileListMessage.size(), FileListMessage);
    DrawFailureLine(t.P.Screen, "kelvar: F0004.TXT;1: range past the end of the disc");
    Bytes bar;
    t.P.Screen.SetStepHook([&] {
        if (bar.empty() && t.Files.Content("kelvar.lst") == TwoLines) {
            bar = t.P.Screen.RowBytes(25);
        }
    });

    WriteFileList(t.P);

    EXPECT_EQ(bar, writing);
    EXPECT_TRUE(SameCells(clean, t.P.Screen));
}

TEST(WriteFileList, NothingTaggedOnADirectoryLeavesTheFileAlone) {
    for (bool exists : {false, true}) {
        for (int index : {1, 2, 3}) {
            TestProgram t;
            t.Load(MakeDirectory(5));
            if (exists) t.Files.SetContent("kelvar.lst", "OLD\r\n");
            t.PlaceCursor(index);
            t.Files.ClearLog();
            const Console before = t.P.Screen;
            WriteFileList(t.P);
            EXPECT_EQ(t.Files.Exists("kelvar.lst"), exists);
            EXPECT_EQ(t.Files.Content("kelvar.lst"), exists ? "OLD\r\n" : "");
            EXPECT_TRUE(t.Files.Log().empty());
            EXPECT_TRUE(SameCells(before, t.P.Screen));
        }
    }
}

TEST(WriteFileList, NothingTaggedOnAFileAddsItsLine) {
    TestProgram t;
    t.Load(MakeDirectory(5));
    t.PlaceCursor(4);
    WriteFileList(t.P);
    EXPECT_EQ(t.Files.Content("kelvar.lst"), " 1   2056192   400  F0004.TXT;1\r\n");
}

// A keyboard whose forced-stop mark goes up once the list file holds a line.
class StopOnceListed : public FakeKeyboard {
public:
    explicit StopOnceListed(const FakeFiles& files) : files_(files) {}
    bool ForcedStopPending() override {
        return files_.Content("kelvar.lst").find("\r\n") != Bytes::npos;
    }

private:
    const FakeFiles& files_;
};

TEST(WriteFileList, AForcedStopBetweenLinesEndsTheProgramKeepingTheLinesWritten) {
    TestProgram t;
    TagTwo(t);
    StopOnceListed keys(t.Files);
    Console screen;
    Program p(screen, t.Files, t.Reader, keys, ForcedStop);
    p.State = t.P.State;
    p.Table = t.P.Table;
    p.Screen = t.P.Screen;
    p.Screen.SetStepHook([&] { CheckForcedStop(p); });

    EXPECT_THROW(WriteFileList(p), ProgramEnd);
    EXPECT_EQ(t.Files.Content("kelvar.lst"), " 1   2056192   400  F0004.TXT;1\r\n");
    EXPECT_EQ(RowText(p.Screen, 2), "強制終了しました。");
}

TEST(WriteFileList, AFileInSeveralExtentsIsListedWholeOnce) {
    TestProgram t;
    t.Load(ExtentsDirectory());
    for (int i : {3, 19}) {  // A.TXT;1, and ACROSS.BIN;1 by its third extent
        t.PlaceCursor(i);
        ToggleTag(t.P);
    }
    WriteFileList(t.P);
    EXPECT_EQ(t.Files.Content("kelvar.lst"),
              " 1   81920   10  A.TXT;1\r\n"
              " 1   143360   2048  ACROSS.BIN;1\r\n"
              " 1   145408   2048  ACROSS.BIN;1\r\n"
              " 1   147456   2048  ACROSS.BIN;1\r\n"
              " 1   149504   5  ACROSS.BIN;1\r\n");
}

}  // namespace
}  // namespace orblis::testing
