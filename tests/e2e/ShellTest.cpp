// The command shell on F3 and back: the line that says how to come back on
// the normal screen, the user's shell working in the directory of the run,
// every way of leaving it, and the browser coming back exactly as it was
// without the disc being read again.

#include <gtest/gtest.h>

#include "tests/e2e/BrowsingDisc.h"
#include "tests/e2e/FaultChecks.h"

namespace orblis::testing {
namespace {

constexpr const char* ReturnHint = "ORBLISに戻るにはEXITと入力してください。";

struct ShellCase {
    const char* what;
    KeyPress f3;
    const char* shell;
    const char* leave;
};

// True when the cursor stands after a prompt on the row under the last row
// that holds text.
bool PromptUnder(const ScreenSession& s, std::string_view text) {
    int last = 0;
    for (int row = 1; row <= s.Rows(); ++row) {
        if (s.Row(row).find(text) != std::string::npos) {
            last = row;
        }
    }
    const auto [row, column] = s.Cursor();
    return last != 0 && row == last + 1 && column > 1;
}

class ShellTest : public BrowsingDisc {
protected:
    // Page 2, row 5, F02.TXT (page 1) and F20.TXT (page 2) tagged.
    const std::set<int> tagged = {5, 23};

    FinishedScreen BrowseToPage2(ScreenSession& session) {
        for (int i = 0; i < 4; ++i) {
            session.SendKey(Key::Down);
        }
        session.SendKeys(keys::Tab);
        session.SendKey(Key::PageDown);
        for (int i = 0; i < 4; ++i) {
            session.SendKey(Key::Down);
        }
        session.SendKeys(keys::Tab);
        return ScreenOf("", 2, 5, tagged);
    }

    // Opens the shell with the case's F3, has the shell write its working
    // directory into a file, leaves it the case's way, and checks that the
    // browser came back as it was and the reader did not run.
    void RoundTrip(ScreenSession& session, const ShellCase& c, const FinishedScreen& before,
                   bool firstVisit) {
        const std::string job = ReadFile(work / "orblis$.tmp");
        const std::string dump = ReadFile(work / "orblis$.dat");
        const FileIdentity jobIdentity = IdentityOf(work / "orblis$.tmp");
        const FileIdentity dumpIdentity = IdentityOf(work / "orblis$.dat");

        Press(session, c.f3);
        // The hint as a line of the normal screen (on row 1 the first time,
        // under what the shell left there before otherwise), then the shell's
        // prompt under it.
        ASSERT_TRUE(session.WaitFor([](const ScreenSession& s) {
            return !s.AlternateScreen() && PromptUnder(s, ReturnHint);
        })) << session.Dump();
        if (firstVisit) {
            EXPECT_TRUE(ScreenRowsAre(session, {ReturnHint}));
        }
        // Keys typed before the shell reads them could be lost to its
        // change of terminal modes: the way out waits for the prompt after
        // the command.
        session.SendKeys("pwd > shell.txt\r");
        ASSERT_TRUE(session.WaitFor([&](const ScreenSession& s) {
            return PromptUnder(s, "pwd > shell.txt") && std::filesystem::exists(work / "shell.txt");
        })) << session.Dump();
        session.SendKeys(c.leave);

        ASSERT_TRUE(WaitShows(session, before));
        EXPECT_EQ(ReadFile(work / "orblis$.tmp"), job);
        EXPECT_EQ(ReadFile(work / "orblis$.dat"), dump);
        EXPECT_EQ(IdentityOf(work / "orblis$.tmp"), jobIdentity)
            << "the job file was written again";
        EXPECT_EQ(IdentityOf(work / "orblis$.dat"), dumpIdentity) << "the reader ran again";
        EXPECT_EQ(ReadFile(work / "shell.txt"), std::filesystem::canonical(work).string() + "\n");
        std::filesystem::remove(work / "shell.txt");
    }
};

TEST_F(ShellTest, F3OpensTheShellAndEveryWayOutComesBackToTheSameScreen) {
    const ShellCase cases[] = {
        {"ESC O R, EXIT, sh", keys::F3, "/bin/sh", "EXIT\r"},
        {"ESC O R, EXIT, bash", keys::F3, "/bin/bash", "EXIT\r"},
        {"F3, exit, bash", Key::F3, "/bin/bash", "exit\r"},
        {"F3, Exit, sh", Key::F3, "/bin/sh", "Exit\r"},
        {"F3, Ctrl+D, sh", Key::F3, "/bin/sh", "\x04"},
        {"F3, Ctrl+D, bash", Key::F3, "/bin/bash", "\x04"},
    };
    for (const ShellCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto session = StartBrowsing({{"SHELL", c.shell}});
        const FinishedScreen before = BrowseToPage2(*session);
        ASSERT_TRUE(WaitShows(*session, before));
        RoundTrip(*session, c, before, true);

        // Twice in a row, and browsing goes on afterwards.
        RoundTrip(*session, c, before, false);
        session->SendKey(Key::Down);
        EXPECT_TRUE(WaitShows(*session, ScreenOf("", 2, 6, tagged)));
        session->SendKeys("q");
        EXPECT_EQ(session->WaitExit(), 0) << session->Dump();
    }
}

// Terminals that call themselves xterm but send F3 as ESC [ 1 3 ~: PuTTY in
// its default keyboard mode, xterm with its VT220 keyboard.
TEST_F(ShellTest, F3SentAsEscBracket13TildeOpensTheShell) {
    auto session = StartBrowsing();
    const FinishedScreen before = BrowseToPage2(*session);
    ASSERT_TRUE(WaitShows(*session, before));
    session->SendKeys("\x1b[13~");
    // Either the shell's hint or, if the sequence was taken apart, the quit
    // question that its ESC opens.
    session->WaitFor([](const ScreenSession& s) {
        return (!s.AlternateScreen() && s.Row(1, true) == ReturnHint) ||
               s.Row(25).find("終了しますか") != std::string::npos;
    });
    ASSERT_FALSE(session->AlternateScreen())
        << "F3 as ESC [ 1 3 ~ did not open the shell (its ESC opened the quit question)\n"
        << session->Dump();
    EXPECT_TRUE(ScreenRowsAre(*session, {ReturnHint}));
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) { return PromptUnder(s, ReturnHint); }))
        << session->Dump();
    session->SendKeys("EXIT\r");
    EXPECT_TRUE(WaitShows(*session, before));
}

// A TMPDIR that cannot be used gives way to /tmp; a shell that cannot start at
// all leaves the browser as it was, with the reason on the bottom row.
TEST_F(ShellTest, AShellThatCannotStartEndsNothing) {
    {
        auto session = StartBrowsing({{"SHELL", "/bin/bash"}, {"TMPDIR", "/nonexistent/tmp"}});
        const FinishedScreen before = BrowseToPage2(*session);
        ASSERT_TRUE(WaitShows(*session, before));
        RoundTrip(*session, {"a TMPDIR that is missing", Key::F3, "/bin/bash", "EXIT\r"}, before,
                  true);
        session->SendKeys("q");
        EXPECT_EQ(session->WaitExit(), 0) << session->Dump();
    }
    auto session = StartBrowsing({{"SHELL", "/no/such/shell"}});
    const FinishedScreen before = BrowseToPage2(*session);
    ASSERT_TRUE(WaitShows(*session, before));
    Press(*session, Key::F3);
    const std::string reason = "orblis: cannot run /no/such/shell: No such file or directory";
    ASSERT_TRUE(session->WaitFor([&](const ScreenSession& s) { return MessageShown(s) == reason; }))
        << session->Dump();
    EXPECT_TRUE(session->AlternateScreen());
    // The line stays until the bottom row is drawn again; the keys act.
    session->SendKey(Key::Down);
    EXPECT_TRUE(session->WaitFor([](const ScreenSession& s) { return CursorOn(s, 6); }))
        << session->Dump();
    session->SendKeys("q");
    EXPECT_EQ(session->WaitExit(), 0) << session->Dump();
}

// A disc named by a relative path, on the command line or in KELVAR_DISC, is
// the same disc for the shell wherever the user goes in it: the shell has it
// as an absolute path, so that "kelvar kelvar.lst" works after a cd.
TEST_F(ShellTest, TheShellHasTheDiscAsAnAbsolutePath) {
    const std::string relative = std::filesystem::relative(image, work).string();
    ASSERT_EQ(relative, "../disc.iso");
    std::filesystem::create_directory(work / "sub");
    const std::string absolute = std::filesystem::canonical(work).string() + "/" + relative;
    struct Case {
        const char* what;
        bool argument;  // orblis ../disc.iso, else KELVAR_DISC=../disc.iso
    } cases[] = {{"orblis ../disc.iso", true}, {"KELVAR_DISC=../disc.iso", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionOptions options;
        options.Argv = {ORBLIS_BINARY};
        if (c.argument) {
            options.Argv.push_back(relative);
            options.Unset = {"KELVAR_DISC"};
        } else {
            options.Environment["KELVAR_DISC"] = relative;
        }
        options.WorkingDirectory = work;
        options.Environment["SHELL"] = "/bin/sh";
        ScreenSession session(options);
        ASSERT_TRUE(WaitShows(session, ScreenOf(""))) << session.Dump();
        Press(session, Key::F3);
        ASSERT_TRUE(session.WaitFor([](const ScreenSession& s) {
            return !s.AlternateScreen() && PromptUnder(s, ReturnHint);
        })) << session.Dump();
        session.SendKeys(std::string("cd sub && { printf '%s\\n' \"$KELVAR_DISC\"; '") +
                         KELVAR_BINARY +
                         "' --check; echo \"status $?\"; } > ../shell.txt 2>&1; cd ..\r");
        ASSERT_TRUE(session.WaitFor([&](const ScreenSession& s) {
            return PromptUnder(s, "cd ..") && std::filesystem::exists(work / "shell.txt") &&
                   ReadFile(work / "shell.txt").find("status") != std::string::npos;
        })) << session.Dump();
        EXPECT_EQ(ReadFile(work / "shell.txt"), absolute + "\nstatus 0\n");
        session.SendKeys("EXIT\r");
        ASSERT_TRUE(WaitShows(session, ScreenOf(""))) << session.Dump();
        session.SendKeys("q");
        EXPECT_EQ(session.WaitExit(), 0) << session.Dump();
        std::filesystem::remove(work / "shell.txt");
    }
}

}  // namespace
}  // namespace orblis::testing
