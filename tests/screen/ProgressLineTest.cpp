// The progress line of a long reader job on row 25: its form, its 64 columns
// beside the page indicator, a disc's name drawn as the list draws names, and
// the rate's short form.

#include <gtest/gtest.h>

#include <string>

#include "model/Texts.h"
#include "screen/EntryList.h"
#include "screen/Frame.h"
#include "screen/ProgressLine.h"
#include "tests/fixtures/ScreenText.h"

namespace orblis {
namespace {

using testing::ColourRow;
using testing::RowUtf8;

// Row 25 from column 4 to 67, as the line leaves it.
std::string LineOf(std::string_view word, const ReaderProgress& progress) {
    BrowserState state;
    state.CurrentPage = 1;
    state.PageCount = 3;
    Console console;
    DrawFrame(console);
    DrawPageIndicator(console, state);
    DrawProgressLine(console, word, progress);
    const std::string row = RowUtf8(console, 25);
    EXPECT_TRUE(row.starts_with("╰┤ ")) << row;
    EXPECT_TRUE(row.ends_with("  1/  3 頁 ├╯")) << row;
    EXPECT_EQ(ColourRow(console, 25), "33" + std::string(76, 'F') + "33");
    EXPECT_EQ(console.CursorRow(), 25);
    EXPECT_EQ(console.CursorColumn(), 68);
    return row.substr(std::string("╰┤ ").size(),
                      row.size() - std::string("╰┤ ").size() - std::string("  1/  3 頁 ├╯").size());
}

// Columns of a row's UTF-8 text: the screen's Japanese characters take two.
size_t Columns(const std::string& text) {
    size_t columns = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) columns += 1;
        if (byte >= 0xE0) columns += 2;
    }
    return columns;
}

std::string Padded(const std::string& left, const std::string& right, size_t columns) {
    return left + std::string(columns - Columns(left) - Columns(right), ' ') + right;
}

TEST(ProgressLine, FilesPercentNameAndRateInSixtyFourColumns) {
    const struct {
        const char* what;
        std::string_view word;
        ReaderProgress progress;
        std::string shown;  // columns 4 to 67; the blanks before the rate are added
        std::string rate;
    } cases[] = {
        {"a copy", CopyingWord, ReaderProgress{3, 10, 45, 100, 1258291, "README.TXT;1"},
         "コピー中 3/10個  45% README.TXT;1", " 1.2MB/s"},
        {"a directory read", ReadingWord,
         ReaderProgress{0, 1, 614400, 8388608, 153600, "orblis$.dat"},
         "読込中 0/1個   7% orblis$.dat", " 150KB/s"},
        {"done", CopyingWord, ReaderProgress{4094, 4094, 5, 5, 900, "F4094.BIN;1"},
         "コピー中 4094/4094個 100% F4094.BIN;1", " 900B/s"},
        // Empty files only: the files count.
        {"no bytes", CopyingWord, ReaderProgress{1, 4, 0, 0, 0, "E;1"}, "コピー中 1/4個  25% E;1",
         " 0B/s"},
        // A disc's name as the list shows it: Japanese as it is, every byte a
        // cell (a control byte shows as such, never acts), cut to the room
        // left without splitting a character.
        {"Japanese", CopyingWord, ReaderProgress{1, 2, 1, 2, 0, "\x83\x5C\x83\x74\x83\x67.TXT;1"},
         "コピー中 1/2個  50% ソフト.TXT;1", " 0B/s"},
        {"control bytes", CopyingWord, ReaderProgress{1, 2, 1, 2, 0, "A\x1b]0;X\x07\x0C"},
         "コピー中 1/2個  50% A?]0;X??", " 0B/s"},
        {"a long name", CopyingWord,
         ReaderProgress{1, 2, 1, 2, 1048576,
                        std::string(30, 'n') + "\x83\x5C" + std::string(40, 'm')},
         "コピー中 1/2個  50% " + std::string(30, 'n') + "ソ" + std::string(4, 'm'), " 1.0MB/s"},
        {"cut inside a character", CopyingWord,
         ReaderProgress{1, 2, 1, 2, 1048576, std::string(35, 'n') + "\x83\x5C"},
         "コピー中 1/2個  50% " + std::string(35, 'n') + " ", " 1.0MB/s"},
        // Counts too long for the line with the rate: the rate goes.
        {"huge counts", CopyingWord,
         ReaderProgress{999999999999999999, 999999999999999999, 1, 999999999999999999,
                        999999999999999999, "X"},
         "コピー中 999999999999999999/999999999999999999個   0% X", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LineOf(c.word, c.progress), Padded(c.shown, c.rate, 64)) << c.what;
    }
}

TEST(ProgressLine, RatesInTheShortForm) {
    const struct {
        int64_t rate;
        const char* shown;
    } cases[] = {
        {-5, "0B/s"},         {0, "0B/s"},          {1023, "1023B/s"},      {1024, "1KB/s"},
        {614400, "600KB/s"},  {614399, "600KB/s"},  {1048063, "1023KB/s"},  {1048575, "1.0MB/s"},
        {1048576, "1.0MB/s"}, {1258291, "1.2MB/s"}, {10485760, "10.0MB/s"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgressRate(c.rate), c.shown) << c.rate;
}

}  // namespace
}  // namespace orblis
