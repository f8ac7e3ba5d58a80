#include "screen/EntryList.h"

#include <algorithm>
#include <string>

#include "model/ShiftJis.h"
#include "model/Texts.h"
#include "screen/Frame.h"

namespace orblis {

namespace {

constexpr int FieldColour = 7;  // header fields, tag marks, blank list rows
constexpr int BarColour = 15;   // the bottom bar
constexpr int FileColour = 2;
constexpr int CursorFileColour = 10;

constexpr int FirstListRow = 7;  // screen row of page row 1
constexpr int LabelWidth = 32;
constexpr int HeaderFieldWidth = 55;
constexpr int NameWidth = 49;
constexpr int NameKept = 46;  // bytes of a longer name kept before " * "
constexpr int LastRowColumn = 79;
constexpr int MessageColumn = 4;
constexpr int FailureLineWidth = 64;

// The first limit bytes of text, all of it when shorter. When the cut falls
// between the two bytes of a double-width character, its lead byte becomes a
// blank: alone it would pair with whatever the console writes next, or show as
// a stray graphic character. The text is scanned from its start, since a trail
// byte can hold a lead byte's value.
std::string CutText(std::string_view text, size_t limit) {
    if (text.size() <= limit) {
        return std::string(text);
    }
    size_t next = 0;
    while (next < limit) {
        next += IsLeadByte(static_cast<unsigned char>(text[next])) ? 2 : 1;
    }
    std::string cut(text.substr(0, limit));
    if (next > limit) {
        cut.back() = ' ';
    }
    return cut;
}

// The name fitted to the 49 columns of its field.
std::string NameField(std::string_view name) {
    std::string field;
    if (name.size() > size_t(NameKept)) {
        field = CutText(name, NameKept) + " * ";
    } else {
        field = std::string(name);
    }
    field.resize(NameWidth, ' ');
    return field;
}

int RowColour(const DirEntry& entry, bool cursorRow) {
    const int colour = cursorRow ? CursorFileColour : FileColour;
    return IsFile(entry) ? colour : colour + 1;
}

void WriteField(Console& console, int row, int column, std::string_view mask, int64_t value) {
    console.MoveCursor(row, column);
    console.WriteNumberField(mask, value);
}

void BlankedField(Console& console, int row, std::string_view text) {
    console.SetColour(FieldColour);
    console.MoveCursor(row, 3);
    console.WriteText(std::string(HeaderFieldWidth, ' '));
    console.MoveCursor(row, 3);
    console.WriteData(text);
}

}  // namespace

void RedrawScreen(Console& console, const BrowserState& state, const EntryTable& table) {
    DrawFrame(console);
    DrawVolumeLabel(console, state);
    DrawCurrentPath(console, state);
    DrawFileTotals(console, state);
    DrawTagTotals(console, state);
    DrawPageIndicator(console, state);
    DrawPage(console, state, table);
}

void DrawVolumeLabel(Console& console, const BrowserState& state) {
    BlankedField(console, 3, CutText(state.VolumeLabel, LabelWidth));
}

void DrawCurrentPath(Console& console, const BrowserState& state) {
    BlankedField(console, 5, CutText(state.CurrentPath, HeaderFieldWidth));
}

void DrawFileTotals(Console& console, const BrowserState& state) {
    console.SetColour(FieldColour);
    WriteField(console, 3, 59, "#########", state.FileBytes);
    WriteField(console, 3, 72, "######", state.FileCount);
}

void DrawTagTotals(Console& console, const BrowserState& state) {
    console.SetColour(FieldColour);
    WriteField(console, 5, 59, "#########", state.TaggedBytes);
    WriteField(console, 5, 72, "######", state.TaggedCount);
}

void DrawPageIndicator(Console& console, const BrowserState& state) {
    console.SetColour(BarColour);
    WriteField(console, 25, 68, "###", state.CurrentPage);
    WriteField(console, 25, 72, "###", state.PageCount);
}

void DrawPage(Console& console, const BrowserState& state, const EntryTable& table) {
    for (int r = 1; r <= PageRows; ++r) {
        console.MoveCursor(r + FirstListRow - 1, 2);
        ClearRow(console);
    }
    for (int r = 1; r <= PageRows; ++r) {
        const int i = state.CurrentPage * PageRows + r - PageRows;
        if (i > state.EntryCount) {
            break;
        }
        DrawRow(console, state, table, r, i);
    }
}

void DrawRow(Console& console, const BrowserState& state, const EntryTable& table, int r, int i) {
    const DirEntry& entry = table[i];
    const int row = r + FirstListRow - 1;
    console.MoveCursor(row, 2);
    ClearRow(console);
    DrawTagMark(console, table, i);
    console.SetColour(RowColour(entry, r == state.CursorRow));
    console.MoveCursor(row, 4);
    console.WriteData(NameField(entry.EntryName));
    console.MoveCursor(row, 53);
    if (!IsFile(entry)) {
        console.WriteText(DirectoryField);
    } else {
        console.WriteNumberField("######### ", int64_t(entry.EntrySize));
    }
    // A size of ten digits or more pushes the stamp to the right; what would
    // pass column 79 is left off, so the border stays and the row never runs
    // on into the next one.
    const int room = LastRowColumn + 1 - console.CursorColumn();
    if (room > 0) {
        console.WriteData(CutText(entry.EntryStamp, size_t(room)));
    }
    console.MoveCursor(std::nullopt, LastRowColumn + 1);
}

void ClearRow(Console& console) {
    console.MoveCursor(std::nullopt, 2);
    console.SetColour(FieldColour);
    console.WriteText(std::string(LastRowColumn - 1, ' '));
}

void DrawTagMark(Console& console, const EntryTable& table, int i) {
    console.MoveCursor(std::nullopt, 2);
    console.SetColour(FieldColour);
    console.WriteText(IsTagged(table[i]) ? TagMark : std::string_view("  "));
}

void DrawMessage(Console& console, std::string_view text) {
    console.MoveCursor(25, MessageColumn);
    console.SetColour(BarColour);
    console.WriteText(text);
}

void ClearMessage(Console& console, int count) {
    console.MoveCursor(25, MessageColumn);
    console.SetColour(BarColour);
    console.WriteText(std::string(size_t(std::max(count, 0)), ' '));
}

void DrawFailureLine(Console& console, std::string_view line) {
    console.MoveCursor(25, MessageColumn);
    console.SetColour(BarColour);
    console.WriteData(CutText(line, FailureLineWidth));
}

}  // namespace orblis
