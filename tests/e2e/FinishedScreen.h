#pragma once

// The browsing screen as ORBLIS should show it for a given state, built from
// its layout (help line, frame, header fields, list rows, bottom bar) as text
// rows and colour rows, and compared with what a ScreenSession shows. Tests
// describe the state (volume label, path, totals, page, the rows of the page
// and where the cursor is) and get every one of the 25 rows checked, text
// and colour.

#include <string>
#include <vector>

#include "tests/e2e/ScreenSession.h"
#include "tests/fixtures/RealImages.h"

namespace orblis::testing {

inline constexpr const char* SelfEntryText = "< 自ディレクトリ >";
inline constexpr const char* ParentEntryText = "< 親ディレクトリ >";

// One row of the list.
struct ListRow {
    std::string Name;  // UTF-8, as shown (a directory with its "\")
    bool Directory = false;
    long long Size = 0;  // shown for files only
    std::string Stamp;   // "yy-mm-dd hh:mm:ss"
    bool Tagged = false;
};

struct FinishedScreen {
    std::string VolumeLabel;  // as shown (UTF-8)
    std::string Path = ":\\";
    long long FileBytes = 0;
    int FileCount = 0;
    long long TaggedBytes = 0;
    int TaggedCount = 0;
    int Page = 1;
    int Pages = 1;
    std::vector<ListRow> Rows;  // the rows of the page shown, at most 18
    int CursorRow = 1;          // page row of the cursor bar, 1 to 18

    // The 25 rows of text, trailing blanks kept (80 columns each).
    std::vector<std::string> Text() const;
    // The 25 rows of colour codes, one hex digit per column.
    std::vector<std::string> Colours() const;
};

// Rows of the list for the records of an image directory, in their order,
// with the image's own names, sizes and stamps: the self and parent records
// by their fixed texts, a directory's name with "\" added. Names are turned
// into text through the CP932 table; one that is not valid Shift-JIS is left
// as it stands (tests of such names write their rows out).
std::vector<ListRow> RowsOf(const std::vector<ImageEntry>& entries);
// FileBytes and FileCount as ORBLIS counts them over those records (a file
// in several extents once).
void CountFiles(const std::vector<ImageEntry>& entries, FinishedScreen& screen);

// The top-left 80x25 cells of the session's screen against the expected
// screen (on a terminal of 24 rows, its rows against rows 2 to 25 of the
// screen): every row's text, then every cell's colour. A blank cell on black
// matches any colour code 0-7 (no colour of a blank can be seen); every other
// cell must show its code.
// Names each differing row, with expected and seen, and prints the screen.
::testing::AssertionResult ShowsScreen(const ScreenSession& session,
                                       const FinishedScreen& expected);

// Waits until the browsing screen is up (the bottom bar's "頁" and the
// frame's corners in place, on a terminal of 24 rows one row higher) and
// output has paused.
bool WaitForBrowsingScreen(ScreenSession& session,
                           std::chrono::milliseconds timeout = DefaultTimeout);

}  // namespace orblis::testing
