#pragma once

// A Program over the in-memory fakes, with a listing put straight into its
// EntryTable and the screen drawn as a load leaves it, for the tests of the
// key handlers. Shared by tests/browser and tests/commands.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/Program.h"
#include "commands/Quit.h"
#include "tests/fakes/Fakes.h"

namespace orblis::testing {

inline constexpr const char* TestStamp = "95-03-12 10:20:30";

// Entry i of a directory of n entries made by MakeDirectory: 1 the self
// entry, 2 the parent entry, 3 the subdirectory "SUB\", then files "Fnnnn.TXT;1" of
// size i x 100 and extent 1000 + i.
std::vector<DirEntry> MakeDirectory(int count);
DirEntry FileEntry(std::string name, uint32_t extent, uint32_t size);
// One extent of a file in several: moreExtents on all but the last.
DirEntry ExtentEntry(std::string name, uint32_t extent, uint32_t size, bool moreExtents);

// A directory of 21 entries on two pages with two files in several extents:
// 1 the self entry, 2 the parent entry, 3 A.TXT;1 (10 bytes), 4-6 SPLIT.BIN;1
// (2048, 2048 and 100 bytes from block 50 on), 7 B.TXT;1 (20 bytes), 8-16
// files Cnn.TXT;1 (1 byte each), 17-20 ACROSS.BIN;1 (3 x 2048 and 5 bytes
// from block 70 on, over the end of page 1), 21 LAST.TXT;1 (30 bytes):
// 14 files.
std::vector<DirEntry> ExtentsDirectory();
inline constexpr int ExtentsFiles = 14;
inline constexpr int64_t SplitBytes = 4196;
inline constexpr int64_t AcrossBytes = 6149;
DirEntry DirectoryEntry(std::string name, uint32_t extent);

class TestProgram {
public:
    TestProgram();

    // Puts entries into rows 1 on as a load would: EntryCount, FileCount (a
    // file in several extents once), FileBytes, PageCount, page 1, cursor on
    // entry 1, no tags; then draws the whole screen.
    void Load(const std::vector<DirEntry>& entries);
    // Puts the cursor on entry index (its page shown) and draws the whole screen.
    void PlaceCursor(int index);
    void Redraw();

    // The screen a whole redraw of the present state gives on a blank console.
    Console FreshScreen() const;

    Console Screen;
    FakeFiles Files;
    ScriptedReader Reader{Files};
    FakeKeyboard Keys;
    Program P{Screen, Files, Reader, Keys, ForcedStop};
};

// The cells (row, column) in which two consoles differ.
std::set<std::pair<int, int>> ChangedCells(const Console& before, const Console& after);
// The rows in which two consoles differ.
std::set<int> ChangedRows(const Console& before, const Console& after);
// Whether the consoles hold the same cells (cursor and colour code aside).
bool SameCells(const Console& a, const Console& b);

// The screen rows (7-24) of the list drawn in reverse video at column 4.
std::vector<int> HighlightedRows(const Console& console);

// Row text as UTF-8 with the trailing blanks removed.
std::string RowText(const Console& console, int row);

// A snapshot of the cursor, page and tag state, comparable as a whole.
struct ViewState {
    int32_t CurrentPage, CursorIndex, CursorRow, TaggedCount;
    int64_t TaggedBytes;
    std::vector<int16_t> Flags;  // EntryFlags of rows 1 to EntryCount
    bool operator==(const ViewState&) const = default;
};
ViewState View(const Program& program);

}  // namespace orblis::testing
