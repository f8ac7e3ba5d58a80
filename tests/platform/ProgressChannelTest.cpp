// The reader's progress channel as orblis reads it: which lines are reports,
// and that whatever is not one (torn, garbled, raw control bytes, counts that
// cannot be) is dropped whole.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ProgressChannel.h"

namespace orblis::platform {
namespace {

TEST(ProgressChannel, ALineIsAReportOnlyInItsOwnForm) {
    const struct {
        const char* what;
        std::string line;
        std::optional<ReaderProgress> report;
    } cases[] = {
        {"plain", "3 10 4500 10000 614400 README.TXT;1",
         ReaderProgress{3, 10, 4500, 10000, 614400, "README.TXT;1"}},
        {"escapes, either case", "1 1 9 9 1 \\x83\\x5c\\x83t.TXT\\x20;1",
         ReaderProgress{1, 1, 9, 9, 1, "\x83\x5C\x83t.TXT ;1"}},
        {"control bytes, escaped", "0 1 0 1 0 \\x1B]0;x\\x07",
         ReaderProgress{0, 1, 0, 1, 0, "\x1B]0;x\x07"}},
        {"no name", "0 1 0 0 0 ", ReaderProgress{0, 1, 0, 0, 0, ""}},
        {"all done", "5 5 100 100 7 Z", ReaderProgress{5, 5, 100, 100, 7, "Z"}},
        {"18 digits", "1 1 999999999999999999 999999999999999999 0 x",
         ReaderProgress{1, 1, 999999999999999999, 999999999999999999, 0, "x"}},
        {"a raw control byte", "0 1 0 1 0 A\x1b]0;x\x07", std::nullopt},
        {"a raw byte past ~", "0 1 0 1 0 \x83\x5C", std::nullopt},
        {"a raw blank in the name", "0 1 0 1 0 A B", std::nullopt},
        {"a carriage return", "0 1 0 1 0 A\r", std::nullopt},
        {"a torn escape", "0 1 0 1 0 A\\x8", std::nullopt},
        {"an escape of no hex", "0 1 0 1 0 A\\xZZ", std::nullopt},
        {"a bare backslash", "0 1 0 1 0 A\\", std::nullopt},
        {"another escape", "0 1 0 1 0 A\\n", std::nullopt},
        {"a number too few", "0 1 0 1 A", std::nullopt},
        {"no name field", "0 1 0 1 0", std::nullopt},
        {"two blanks", "0  1 0 1 0 A", std::nullopt},
        {"a sign", "0 1 -5 1 0 A", std::nullopt},
        {"19 digits", "0 1 0 1000000000000000000 0 A", std::nullopt},
        {"more files done than files", "11 10 0 1 0 A", std::nullopt},
        {"more bytes done than bytes", "1 10 2 1 0 A", std::nullopt},
        {"empty", "", std::nullopt},
        {"prose", "kelvar: A.TXT;1: No space left on device", std::nullopt},
        {"a name longer than the reader sends", "0 1 0 1 0 " + std::string(256, 'n'), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseProgressLine(c.line), c.report) << c.what;
    }
}

TEST(ProgressChannel, OnlyWholeLinesCountAndTheLatestWins) {
    ProgressChannel channel;
    EXPECT_EQ(channel.TakeReport(), std::nullopt);
    // A line in pieces counts once its end has come.
    channel.Feed("1 2 10 20 5 A");
    EXPECT_EQ(channel.TakeReport(), std::nullopt);
    channel.Feed(";1\n2 2 20 20 5 B;1\ngarbage\n0 2 0 20 5 C");
    EXPECT_EQ(channel.TakeReport(), (ReaderProgress{2, 2, 20, 20, 5, "B;1"}));
    EXPECT_EQ(channel.TakeReport(), std::nullopt);
    // The torn line's rest joins what comes next: the two make no report.
    channel.Feed("x\x01 \n");
    EXPECT_EQ(channel.TakeReport(), std::nullopt);

    // A line longer than any report is dropped up to its end, however it comes.
    for (int i = 0; i < 10; ++i) channel.Feed(std::string(1000, '1'));
    channel.Feed(" 1 1 1 1 X\n1 1 1 1 1 Y\n");
    EXPECT_EQ(channel.TakeReport(), (ReaderProgress{1, 1, 1, 1, 1, "Y"}));
    channel.Feed(std::string(ProgressLineLimit + 1, '7') + "\n");
    EXPECT_EQ(channel.TakeReport(), std::nullopt);
}

}  // namespace
}  // namespace orblis::platform
