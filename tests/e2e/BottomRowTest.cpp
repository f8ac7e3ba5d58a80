// Row 25 holds one text at a time: a reader's failure line stands until the
// bar is drawn again, and whatever writes there after it (the quit question,
// the file list's message) first draws the bar again, so no piece of the
// failure line stays beside it. The failure line shows the characters
// Shift-JIS lacks as the screen's placeholders.

#include <gtest/gtest.h>

#include "tests/e2e/FaultChecks.h"
#include "tests/e2e/OrblisRun.h"
#include "tests/fixtures/IsoBuilder.h"

namespace orblis::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* Failure = "kelvar: GONE.DAT;1: range past the end of the disc";

// Every row's text and colours: the whole screen, to compare one moment with
// another.
struct Shown {
    std::vector<std::string> Rows;
    std::vector<std::string> Colours;
    bool operator==(const Shown&) const = default;
};

Shown ShownOn(const ScreenSession& session) {
    Shown shown{session.Screen(), {}};
    for (int row = 1; row <= 25; ++row) shown.Colours.push_back(session.ColourRow(row, 1, 80));
    return shown;
}

class BottomRowTest : public OrblisRun {
protected:
    // A root of two files: row 3 HERE.TXT;1, row 4 GONE.DAT;1, which lies past
    // the end of the image, so that its copy fails.
    void SetUp() override {
        ImageBuilder builder;
        builder.VolumeIdentifier("ROW25").Root(20, IsoBlock);
        builder.Directory(20, DirectoryBuilder()
                                  .Add(SelfRecord(20, IsoBlock))
                                  .Add(ParentRecord(20, IsoBlock))
                                  .Add(Record("HERE.TXT;1", 21, 5))
                                  .Add(Record("GONE.DAT;1", 100000, 10)));
        builder.Block(21, "here\n");
        builder.WriteTo(image.string());
    }

    // Starts orblis, puts the cursor on GONE.DAT;1 and copies it. Returns the
    // screen as it was before the copy.
    Shown StartAndFailACopy(std::unique_ptr<ScreenSession>& session) {
        session = StartOrblis();
        EXPECT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
        for (int i = 1; i < 4; ++i) session->SendKey(Key::Down);
        EXPECT_TRUE(session->WaitFor([](const ScreenSession& s) { return CursorOn(s, 4); }));
        EXPECT_TRUE(session->WaitStable());
        const Shown before = ShownOn(*session);
        session->SendKeys("C");
        EXPECT_TRUE(session->WaitFor([](const ScreenSession& s) {
            return MessageShown(s) == Failure;
        })) << session->Dump();
        EXPECT_TRUE(session->WaitStable());
        return before;
    }
};

TEST_F(BottomRowTest, TheQuitQuestionStandsAloneAndNoGivesTheScreenBackWithTheBar) {
    std::unique_ptr<ScreenSession> session;
    const Shown before = StartAndFailACopy(session);

    session->SendKeys(keys::Esc);
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
        return MessageShown(s).starts_with("終了しますか？(y/n)");
    })) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_EQ(MessageShown(*session), "終了しますか？(y/n)") << session->Dump();
    EXPECT_EQ(session->ColourRow(25, 3, 78), std::string(76, 'F'));

    session->SendKeys("n");
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) { return MessageShown(s).empty(); }))
        << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_EQ(ShownOn(*session), before) << session->Dump();

    session->SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(*session, "終了しました。"));
}

TEST_F(BottomRowTest, TheFileListMessageTakesTheFailureLineAway) {
    std::unique_ptr<ScreenSession> session;
    const Shown before = StartAndFailACopy(session);

    session->SendKeys("O");
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) { return MessageShown(s).empty(); }))
        << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_EQ(ShownOn(*session), before) << session->Dump();
    EXPECT_EQ(ReadFile(work / ListFile), " 1   204800000   10  GONE.DAT;1\r\n");

    session->SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(*session, "終了しました。"));
}

// The image's path holds í (one column) and an emoji (two), which Shift-JIS
// lacks; once the image is gone every job fails with a line that names it.
TEST_F(BottomRowTest, AFailureLineShowsCharactersShiftJisLacksAsPlaceholders) {
    const std::string name = "d\u00EDsc\U0001F600.iso";
    fs::rename(image, dir / name);
    SessionOptions options;
    options.Argv = {ORBLIS_BINARY, "../" + name};
    options.WorkingDirectory = work;
    options.Environment["SHELL"] = "/bin/sh";
    options.Unset = {"KELVAR_DISC"};
    ScreenSession session(options);
    ASSERT_TRUE(WaitForBrowsingScreen(session)) << session.Dump();

    fs::remove(dir / name);
    session.SendKeys("\\");
    ASSERT_TRUE(session.WaitFor([](const ScreenSession& s) {
        return MessageShown(s).ends_with("No such file or directory");
    })) << session.Dump();
    EXPECT_EQ(MessageShown(session), "kelvar: ../d\uFFFDsc\u3013.iso: No such file or directory");

    session.SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(session, "終了しました。"));
}

}  // namespace
}  // namespace orblis::testing
