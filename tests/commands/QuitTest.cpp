#include <gtest/gtest.h>

#include "browser/MainLoop.h"
#include "commands/Quit.h"
#include "model/Texts.h"
#include "screen/EntryList.h"
#include "tests/browser/TestProgram.h"
#include "tests/fixtures/ScreenText.h"

namespace orblis::testing {
namespace {

using namespace std::string_literals;

// Runs f, which must end the program; returns the exit status it ended with.
template <typename F>
int EndStatus(F f) {
    try {
        f();
    } catch (const ProgramEnd& end) {
        return end.ExitStatus;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
}

void ExpectBanner(const TestProgram& t, const std::string& finalLine) {
    EXPECT_EQ(RowText(t.P.Screen, 1), "ORBLIS Ver1.00");
    EXPECT_EQ(RowText(t.P.Screen, 2), finalLine);
    for (int row = 3; row <= 25; ++row) EXPECT_EQ(RowText(t.P.Screen, row), "") << row;
    EXPECT_EQ(ColourRow(t.P.Screen, 1), std::string(80, '7'));
    EXPECT_EQ(t.P.Screen.CursorRow(), 3);
    EXPECT_EQ(t.Files.Log(),
              (std::vector<std::string>{"delete orblis$.tmp", "delete orblis$.dat"}));
    EXPECT_EQ(t.Files.Content("kelvar.lst"), "LIST\r\n");
}

class QuitTest : public ::testing::Test {
protected:
    void SetUp() override {
        t.Load(MakeDirectory(40));
        t.PlaceCursor(22);
        t.Files.SetContent("kelvar.lst", "LIST\r\n");
        t.Files.ClearLog();
    }
    TestProgram t;
};

TEST_F(QuitTest, QuitKeysEndAtOnce) {
    for (Bytes key : {"q"s, "Q"s, "\xC0"s}) {
        TestProgram fresh;
        fresh.Load(MakeDirectory(5));
        fresh.Files.SetContent("kelvar.lst", "LIST\r\n");
        fresh.Files.ClearLog();
        EXPECT_EQ(EndStatus([&] { HandleKey(fresh.P, key); }), 0);
        ExpectBanner(fresh, "終了しました。");
    }
}

struct AnswerCase {
    const char* Name;
    std::vector<Bytes> Keys;  // read while the question is open
    int Outcome;              // 0 ends, 1 goes back to browsing, 2 ends forced
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.Name; }

const AnswerCase AnswerCases[] = {
    {"y", {"y"}, 0},
    {"Y", {"Y"}, 0},
    {"FullWidthSmallY", {"\x82\x99"}, 0},
    {"FullWidthCapitalY", {"\x82\x78"}, 0},
    {"n", {"n"}, 1},
    {"N", {"N"}, 1},
    {"FullWidthSmallN", {"\x82\x8E"}, 1},
    {"FullWidthCapitalN", {"\x82\x6D"}, 1},
    // ESC, the kana byte of the Y key, other letters and "y" inside a longer
    // key are dropped; the question stays until an answer comes.
    {"OthersIgnoredThenYes", {"\x1B", "\xDD", "x", "\0y"s, "q", "\x82\x79", "\x82\x78"}, 0},
    {"OthersIgnoredThenNo", {"\x1B", "\xDF", "\r", "N"}, 1},
    // The keys run out: the fake keyboard then raises a forced stop.
    {"ForcedStopWhileAsking", {"\xDD"}, 2},
};

class Answer : public QuitTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answer, EndsOrGoesBackToBrowsing) {
    const AnswerCase& c = GetParam();
    for (const Bytes& key : c.Keys) t.Keys.Push(key);
    const Console before = t.P.Screen;
    const ViewState view = View(t.P);
    int asked = 0;
    t.Keys.OnKey = [&](const Bytes&) {
        EXPECT_EQ(t.P.Screen.RowBytes(25).substr(3, 19), QuitQuestion);
        EXPECT_EQ(ColourRow(t.P.Screen, 25).substr(3, 19), std::string(19, 'F'));
        ++asked;
    };

    if (c.Outcome == 1) {
        HandleKey(t.P, "\x1B");
        EXPECT_TRUE(SameCells(before, t.P.Screen));
        EXPECT_EQ(View(t.P), view);
        EXPECT_TRUE(t.Files.Log().empty());
    } else {
        EXPECT_EQ(EndStatus([&] { HandleKey(t.P, "\x1B"); }), 0);
        ExpectBanner(t, c.Outcome == 2 ? "強制終了しました。" : "終了しました。");
    }
    EXPECT_EQ(asked, int(c.Keys.size()));
    EXPECT_EQ(t.Keys.KeysLeft(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Answer, ::testing::ValuesIn(AnswerCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A reader's failure line (longer than the question) stands on row 25: the
// question stands there alone, and after a no the bar is as it was before the
// failure, the rest of the screen as it was before ESC.
TEST_F(QuitTest, TheQuestionReplacesAFailureLineAndANoLeavesTheBar) {
    const Console clean = t.P.Screen;
    Bytes asking = clean.RowBytes(25);
    asking.replace(3, QuitQuestion.size(), QuitQuestion);
    DrawFailureLine(t.P.Screen, "kelvar: F0022.TXT;1: range past the end of the disc");
    t.Keys.Push("x");
    t.Keys.Push("n");
    t.Keys.OnKey = [&](const Bytes&) {
        EXPECT_EQ(t.P.Screen.RowBytes(25), asking);
        EXPECT_EQ(ColourRow(t.P.Screen, 25), ColourRow(clean, 25));
    };

    HandleKey(t.P, "\x1B");

    EXPECT_TRUE(SameCells(clean, t.P.Screen));
    EXPECT_EQ(t.Keys.KeysLeft(), 0u);
}

TEST_F(QuitTest, ForcedStopWhileTheQuestionIsShown) {
    t.Keys.Push("x");
    t.Keys.Push("y");
    t.Keys.RaiseForcedStopAfter(1);
    EXPECT_EQ(EndStatus([&] { HandleKey(t.P, "\x1B"); }), 0);
    ExpectBanner(t, "強制終了しました。");
    EXPECT_EQ(t.Keys.KeysLeft(), 1u);
}

TEST_F(QuitTest, APendingForcedStopDoesNotInterruptTheQuitSequence) {
    t.Keys.RaiseForcedStop();
    EXPECT_EQ(EndStatus([&] { QuitNow(t.P); }), 0);
    ExpectBanner(t, "終了しました。");
}

// A forced stop may come before the first job has made the work files, or
// while the reader writes the first dump: what is not there is passed over,
// and the forced stop ends with its own screen all the same.
TEST_F(QuitTest, AForcedStopPassesOverAWorkFileThatIsNotThere) {
    struct Case {
        std::vector<std::string> Missing;
        std::vector<std::string> Deleted;
    } cases[] = {
        {{"orblis$.dat"}, {"delete orblis$.tmp"}},
        {{"orblis$.tmp", "orblis$.dat"}, {}},
    };
    for (const Case& c : cases) {
        TestProgram fresh;
        fresh.Load(MakeDirectory(5));
        for (const std::string& name : c.Missing) fresh.Files.Remove(name);
        fresh.Files.ClearLog();
        fresh.Keys.RaiseForcedStop();
        EXPECT_EQ(EndStatus([&] { CheckForcedStop(fresh.P); }), 0);
        EXPECT_EQ(RowText(fresh.P.Screen, 1), "ORBLIS Ver1.00");
        EXPECT_EQ(RowText(fresh.P.Screen, 2), "強制終了しました。");
        EXPECT_EQ(fresh.Files.Log(), c.Deleted);
        EXPECT_FALSE(fresh.Files.Exists("orblis$.tmp"));
    }
}

TEST_F(QuitTest, AWorkFileDeletedInTheShellEndsWithThePlatformError) {
    t.Reader.OnInteractive = [&] { t.Files.Remove("orblis$.tmp"); };
    HandleKey(t.P, "\0="s);
    try {
        HandleKey(t.P, "q");
        FAIL() << "the quit went on";
    } catch (const PlatformError& error) {
        EXPECT_STREQ(error.what(), "cannot delete orblis$.tmp: No such file or directory");
    }
    // The banner is not written; the dump file is still there.
    EXPECT_EQ(RowText(t.P.Screen, 1), "");
    EXPECT_TRUE(t.Files.Exists("orblis$.dat"));
}

}  // namespace
}  // namespace orblis::testing
