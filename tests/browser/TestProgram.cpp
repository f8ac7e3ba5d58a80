#include "tests/browser/TestProgram.h"

#include <algorithm>
#include <string>

#include "model/FileExtents.h"
#include "model/Texts.h"
#include "screen/EntryList.h"
#include "tests/fixtures/ScreenText.h"

namespace orblis::testing {

DirEntry FileEntry(std::string name, uint32_t extent, uint32_t size) {
    return DirEntry{0, std::move(name), extent, size, TestStamp};
}

DirEntry ExtentEntry(std::string name, uint32_t extent, uint32_t size, bool moreExtents) {
    DirEntry entry = FileEntry(std::move(name), extent, size);
    entry.EntryMoreExtents = moreExtents;
    return entry;
}

std::vector<DirEntry> ExtentsDirectory() {
    std::vector<DirEntry> entries = MakeDirectory(2);
    entries.push_back(FileEntry("A.TXT;1", 40, 10));
    entries.push_back(ExtentEntry("SPLIT.BIN;1", 50, 2048, true));
    entries.push_back(ExtentEntry("SPLIT.BIN;1", 51, 2048, true));
    entries.push_back(ExtentEntry("SPLIT.BIN;1", 52, 100, false));
    entries.push_back(FileEntry("B.TXT;1", 60, 20));
    for (int i = 8; i <= 16; ++i) {
        entries.push_back(FileEntry('C' + std::to_string(i + 10) + ".TXT;1", 60 + i, 1));
    }
    for (uint32_t block = 70; block < 73; ++block) {
        entries.push_back(ExtentEntry("ACROSS.BIN;1", block, 2048, true));
    }
    entries.push_back(ExtentEntry("ACROSS.BIN;1", 73, 5, false));
    entries.push_back(FileEntry("LAST.TXT;1", 80, 30));
    return entries;
}

DirEntry DirectoryEntry(std::string name, uint32_t extent) {
    return DirEntry{FlagDirectory, std::move(name) + "\\", extent, 2048, TestStamp};
}

std::vector<DirEntry> MakeDirectory(int count) {
    std::vector<DirEntry> entries;
    for (int i = 1; i <= count; ++i) {
        if (i == 1) {
            entries.push_back({6, Bytes(SelfEntryName), 20, 2048, TestStamp});
        } else if (i == 2) {
            entries.push_back({10, Bytes(ParentEntryName), 20, 2048, TestStamp});
        } else if (i == 3) {
            entries.push_back(DirectoryEntry("SUB", 30));
        } else {
            std::string digits = std::to_string(i);
            std::string name =
                'F' + std::string(4 - std::min<size_t>(4, digits.size()), '0') + digits + ".TXT;1";
            entries.push_back(FileEntry(name, 1000 + i, i * 100));
        }
    }
    return entries;
}

TestProgram::TestProgram() {
    P.State.JobLeadNumber = 1;
    P.State.VolumeLabel = "TESTDISC";
    P.State.CurrentPath = ":\\";
    // As the platform does: the forced-stop mark is looked at before every
    // console operation.
    P.Screen.SetStepHook([this] { CheckForcedStop(P); });
    // The work files exist once start-up is over.
    Files.SetContent("orblis$.tmp", " 1   32808   4096  orblis$.dat\r\n");
    Files.SetContent("orblis$.dat", "");
}

void TestProgram::Load(const std::vector<DirEntry>& entries) {
    BrowserState& s = P.State;
    s.EntryCount = int32_t(entries.size());
    s.FileCount = 0;
    s.FileBytes = 0;
    for (int i = 1; i <= s.EntryCount; ++i) {
        P.Table[i] = entries[i - 1];
        if (IsFile(entries[i - 1])) {
            if (i == 1 || !ContinuesFile(P.Table[i - 1], P.Table[i])) ++s.FileCount;
            s.FileBytes += entries[i - 1].EntrySize;
        }
    }
    s.PageCount = (s.EntryCount + PageRows - 1) / PageRows;
    s.CurrentPage = 1;
    s.CursorIndex = 1;
    s.CursorRow = 1;
    s.TaggedCount = 0;
    s.TaggedBytes = 0;
    Redraw();
}

void TestProgram::PlaceCursor(int index) {
    P.State.CursorIndex = index;
    P.State.CurrentPage = (index - 1) / PageRows + 1;
    P.State.CursorRow = (index - 1) % PageRows + 1;
    Redraw();
}

void TestProgram::Redraw() { RedrawScreen(P.Screen, P.State, P.Table); }

Console TestProgram::FreshScreen() const {
    Console fresh;
    RedrawScreen(fresh, P.State, P.Table);
    return fresh;
}

std::set<std::pair<int, int>> ChangedCells(const Console& before, const Console& after) {
    std::set<std::pair<int, int>> changed;
    for (int row = 1; row <= Console::Rows; ++row) {
        for (int column = 1; column <= Console::Columns; ++column) {
            if (!(before.At(row, column) == after.At(row, column))) changed.insert({row, column});
        }
    }
    return changed;
}

std::set<int> ChangedRows(const Console& before, const Console& after) {
    std::set<int> rows;
    for (auto [row, column] : ChangedCells(before, after)) rows.insert(row);
    return rows;
}

bool SameCells(const Console& a, const Console& b) { return ChangedCells(a, b).empty(); }

std::vector<int> HighlightedRows(const Console& console) {
    std::vector<int> rows;
    for (int row = 7; row <= 24; ++row) {
        if (console.At(row, 4).Colour >= 8) rows.push_back(row);
    }
    return rows;
}

std::string RowText(const Console& console, int row) {
    std::string text = RowUtf8(console, row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

ViewState View(const Program& program) {
    const BrowserState& s = program.State;
    ViewState view{s.CurrentPage, s.CursorIndex, s.CursorRow, s.TaggedCount, s.TaggedBytes, {}};
    for (int i = 1; i <= s.EntryCount; ++i) view.Flags.push_back(program.Table[i].EntryFlags);
    return view;
}

}  // namespace orblis::testing
