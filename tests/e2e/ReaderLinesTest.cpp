// What a reader writes on its standard error reaches the terminal only as
// text: orblis, run with a reader of its own beside it that says raw escape
// sequences, writes them as \xNN in the line it ends with before the screen
// is taken, and as placeholders on the bottom row while it browses.

#include <gtest/gtest.h>

#include "tests/e2e/FaultChecks.h"
#include "tests/e2e/OrblisRun.h"
#include "tests/fixtures/HostileImages.h"

namespace orblis::testing {
namespace {

namespace fs = std::filesystem;

// A title change, a screen erase and a C1 control as UTF-8.
const std::string Hostile = "\x1B]0;PWNED\x07 \x1B[2J \xC2\x9B";
const std::string HostileEscaped = "\\x1B]0;PWNED\\x07 \\x1B[2J \\xC2\\x9B";

class ReaderLinesTest : public OrblisRun {
protected:
    // orblis beside a reader that passes the check as checkStatus says and
    // fails every job, each time with line on its standard error.
    fs::path ProgramsWithReaderSaying(const std::string& line, int checkStatus) {
        const fs::path bin = dir.MakeDir("bin");
        fs::copy_file(ORBLIS_BINARY, bin / "orblis");
        fs::permissions(bin / "orblis", fs::perms(0755));
        std::string printf;
        for (const char c : line) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            printf += octal;
        }
        WriteFile(bin / "kelvar", "#!/bin/sh\nprintf '" + printf + "\\n' >&2\n" +
                                      "if [ \"$1\" = --check ]; then exit " +
                                      std::to_string(checkStatus) + "; fi\nexit 1\n");
        fs::permissions(bin / "kelvar", fs::perms(0755));
        return bin / "orblis";
    }
};

TEST_F(ReaderLinesTest, BeforeTheScreenTheyAreWrittenAsText) {
    WriteFaultImage(image, 4096);
    const fs::path orblis = ProgramsWithReaderSaying("kelvar: " + Hostile + ": refused", 2);
    RunOptions options;
    options.WorkingDirectory = work;
    const RunResult result = RunProgram({orblis.string(), image.string()}, options);
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Err, "orblis: " + HostileEscaped + ": refused\n");
}

TEST_F(ReaderLinesTest, OnTheBottomRowTheyAreShownAsPlaceholders) {
    WriteFaultImage(image, 4096);
    const fs::path orblis = ProgramsWithReaderSaying("kelvar: " + Hostile, 0);
    SessionOptions options;
    options.Argv = {orblis.string(), image.string()};
    options.WorkingDirectory = work;
    options.Environment["SHELL"] = "/bin/sh";
    options.Unset = {"KELVAR_DISC"};
    ScreenSession session(options);
    ASSERT_TRUE(session.WaitFor([](const ScreenSession& s) {
        return MessageShown(s).starts_with("kelvar: ") && s.Row(25).find("頁") != std::string::npos;
    })) << session.Dump();
    session.SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(session, "終了しました。"));
    std::string why;
    EXPECT_TRUE(OnlyTerminalBytes(session.RawOutput(), &why)) << why;
    EXPECT_EQ(session.RawOutput().find("\x1B]0;"), std::string::npos);
    EXPECT_EQ(session.RawOutput().find("\x1B[2J "), std::string::npos);
}

}  // namespace
}  // namespace orblis::testing
