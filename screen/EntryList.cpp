#include "screen/EntryList.h"

#include <algorithm>
#include <string>

#include "model/ShiftJis.h"
#include "model/Texts.h"
#include "screen/Frame.h"
#include "screen/Layout.h"

namespace orblis {

namespace {

constexpr int NameWidth = 49;
constexpr int NameKept = 46;  // bytes of a longer name kept before " * "
constexpr int FailureLineWidth = 64;

}  // namespace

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

namespace {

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

// The cursor bar is the row's colour reversed.
int RowColour(const DirEntry& entry, bool cursorRow) {
    return (IsFile(entry) ? FileColour : FrameColour) + (cursorRow ? Reversed : 0);
}

void WriteField(Console& console, int row, int column, int width, int64_t value) {
    console.MoveCursor(row, column);
    console.WriteText(FittedNumber(value, width));
}

void BlankedField(Console& console, int row, std::string_view text) {
    console.SetColour(TextColour);
    console.MoveCursor(row, FieldColumn);
    console.WriteText(std::string(FieldWidth, ' '));
    console.MoveCursor(row, FieldColumn);
    console.WriteData(text);
}

}  // namespace

std::string FittedNumber(int64_t value, int width) {
    const size_t room = size_t(std::max(width, 0));
    std::string text = std::to_string(value);
    // The magnitude in 64 bits without a sign: the negative end has no
    // positive counterpart.
    const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    const std::string_view sign = value < 0 ? "-" : "";
    uint64_t unit = 1;
    for (const char letter : {'K', 'M', 'G', 'T', 'P', 'E'}) {
        if (text.size() <= room) {
            break;
        }
        unit *= 1024;
        // Rounded up, so that a form never claims less than the value holds.
        const uint64_t units = magnitude / unit + (magnitude % unit != 0 ? 1 : 0);
        text = std::string(sign) + std::to_string(units) + letter;
    }
    if (text.size() < room) {
        text.insert(0, room - text.size(), ' ');
    }
    return text;
}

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
    BlankedField(console, LabelRow, CutText(state.VolumeLabel, LabelWidth));
}

void DrawCurrentPath(Console& console, const BrowserState& state) {
    BlankedField(console, PathRow, CutText(state.CurrentPath, FieldWidth));
}

void DrawFileTotals(Console& console, const BrowserState& state) {
    console.SetColour(TextColour);
    WriteField(console, LabelRow, TotalBytesColumn, TotalBytesWidth, state.FileBytes);
    WriteField(console, LabelRow, TotalCountColumn, TotalCountWidth, state.FileCount);
}

void DrawTagTotals(Console& console, const BrowserState& state) {
    console.SetColour(TextColour);
    WriteField(console, PathRow, TotalBytesColumn, TotalBytesWidth, state.TaggedBytes);
    WriteField(console, PathRow, TotalCountColumn, TotalCountWidth, state.TaggedCount);
}

void DrawPageIndicator(Console& console, const BrowserState& state) {
    console.SetColour(BarColour);
    WriteField(console, BarRow, PageColumn, PageWidth, state.CurrentPage);
    WriteField(console, BarRow, PageCountColumn, PageWidth, state.PageCount);
}

void DrawPage(Console& console, const BrowserState& state, const EntryTable& table) {
    for (int r = 1; r <= PageRows; ++r) {
        console.MoveCursor(ScreenRowOf(r), TagMarkColumn);
        ClearRow(console);
    }
    for (int r = 1; r <= PageRows; ++r) {
        const int i = FirstIndexOfPage(state.CurrentPage) + r - 1;
        if (i > state.EntryCount) {
            break;
        }
        DrawRow(console, state, table, r, i);
    }
}

void DrawRow(Console& console, const BrowserState& state, const EntryTable& table, int r, int i) {
    const DirEntry& entry = table[i];
    const int row = ScreenRowOf(r);
    console.MoveCursor(row, TagMarkColumn);
    ClearRow(console);
    DrawTagMark(console, table, i);
    console.SetColour(RowColour(entry, r == state.CursorRow));
    console.MoveCursor(row, NameColumn);
    console.WriteData(NameField(entry.EntryName));
    console.MoveCursor(row, SizeColumn);
    if (!IsFile(entry)) {
        console.WriteText(DirectoryField);
    } else {
        console.WriteText(FittedNumber(int64_t(entry.EntrySize), SizeWidth) + " ");
    }
    // The stamp is 17 characters and fills the row to column 79; a longer one
    // is cut there, so that the border stays.
    console.WriteData(CutText(entry.EntryStamp, size_t(LastListColumn + 1 - StampColumn)));
    console.MoveCursor(std::nullopt, LastListColumn + 1);
}

void ClearRow(Console& console) {
    console.MoveCursor(std::nullopt, TagMarkColumn);
    console.SetColour(TextColour);
    console.WriteText(std::string(LastListColumn - TagMarkColumn + 1, ' '));
}

void DrawTagMark(Console& console, const EntryTable& table, int i) {
    console.MoveCursor(std::nullopt, TagMarkColumn);
    console.SetColour(TextColour);
    console.WriteText(IsTagged(table[i]) ? TagMark : std::string_view("  "));
}

void RestoreBottomBar(Console& console, const BrowserState& state) {
    DrawBottomBar(console);
    DrawPageIndicator(console, state);
}

void DrawMessage(Console& console, std::string_view text) {
    console.MoveCursor(BarRow, MessageColumn);
    console.SetColour(BarColour);
    console.WriteText(text);
}

void ClearMessage(Console& console, int count) {
    console.MoveCursor(BarRow, MessageColumn);
    console.SetColour(BarColour);
    console.WriteText(std::string(size_t(std::max(count, 0)), ' '));
}

void DrawFailureLine(Console& console, std::string_view line) {
    console.MoveCursor(BarRow, MessageColumn);
    console.SetColour(BarColour);
    console.WriteData(CutText(line, FailureLineWidth));
}

}  // namespace orblis
