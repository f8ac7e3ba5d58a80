#include "tests/e2e/FinishedScreen.h"

#include <iconv.h>

#include <algorithm>
#include <string>

namespace orblis::testing {

namespace {

// Columns a UTF-8 text takes on the terminal: one for ASCII, the half-width
// katakana, line drawing, arrows and the narrow placeholder; two for the
// CJK and full-width forms.
int Columns(const std::string& text) {
    int columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = text[i];
        char32_t c = b;
        int length = 1;
        if (b >= 0xF0) {
            c = b & 0x07;
            length = 4;
        } else if (b >= 0xE0) {
            c = b & 0x0F;
            length = 3;
        } else if (b >= 0xC0) {
            c = b & 0x1F;
            length = 2;
        }
        for (int k = 1; k < length && i + k < text.size(); ++k) {
            c = c << 6 | (text[i + k] & 0x3F);
        }
        i += length;
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
        columns += wide ? 2 : 1;
    }
    return columns;
}

std::string Padded(const std::string& text, int width) {
    const int columns = Columns(text);
    return columns >= width ? text : text + std::string(width - columns, ' ');
}

// Digits when they fit; else kibibytes, mebibytes, ... rounded up, the first
// that fits. Screens of the tests hold no negative numbers.
std::string Number(long long value, int width) {
    std::string text = std::to_string(value);
    const char* units = "KMGTPE";
    for (unsigned long long scaled = value; int(text.size()) > width && *units != '\0'; ++units) {
        scaled = (scaled + 1023) / 1024;
        text = std::to_string(scaled) + *units;
    }
    return std::string(std::max(0, width - int(text.size())), ' ') + text;
}

std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "─";
    }
    return text;
}

std::string Digits(char digit, int count) { return std::string(count, digit); }

// The name field: 49 columns, a name longer than 46 cut to 46 and " * ".
std::string NameField(const std::string& name) {
    if (Columns(name) > 46 && Columns(name) == int(name.size())) {
        return name.substr(0, 46) + " * ";
    }
    return Padded(name, 49);
}

// The name as UTF-8 through the CP932 table; as it stands when it is not
// valid Shift-JIS there.
std::string FromShiftJis(const std::string& name) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == iconv_t(-1)) {
        return name;
    }
    std::string in = name;
    std::string out(name.size() * 3 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    size_t inLeft = in.size();
    size_t outLeft = out.size();
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == size_t(-1) || inLeft != 0) {
        return name;
    }
    out.resize(out.size() - outLeft);
    return out;
}

char RowColour(const ListRow& row, bool cursor) {
    if (row.Directory) {
        return cursor ? 'B' : '3';
    }
    return cursor ? 'A' : '2';
}

}  // namespace

std::vector<std::string> FinishedScreen::Text() const {
    std::vector<std::string> text;
    text.push_back(
        "Return:ディレクトリ移動  BS:親ディレクトリへ  C:コピー  Q:終了    ORBLIS Ver1.00");
    text.push_back("╭─ボリュームラベル" + Lines(39) + "┬─カレント" + Lines(12) + "╮");
    text.push_back("│ " + Padded(VolumeLabel, 55) + "│" + Number(FileBytes, 9) + "Byte" +
                   Number(FileCount, 6) + "個│");
    text.push_back("├─パス" + Lines(51) + "┼─タグ" + Lines(16) + "┤");
    text.push_back("│ " + Padded(Path, 55) + "│" + Number(TaggedBytes, 9) + "Byte" +
                   Number(TaggedCount, 6) + "個│");
    text.push_back("├──ファイル名" + Lines(39) + "サイズ" + Lines(4) + "タイムスタンプ" + Lines(3) +
                   "┤");
    for (int r = 0; r < 18; ++r) {
        if (r >= int(Rows.size())) {
            text.push_back("│" + std::string(78, ' ') + "│");
            continue;
        }
        const ListRow& row = Rows[r];
        const std::string size = row.Directory ? "Directory " : Number(row.Size, 9) + " ";
        text.push_back("│" + std::string(row.Tagged ? "→ " : "  ") + NameField(row.Name) + size +
                       row.Stamp + "│");
    }
    text.push_back("╰┤" + std::string(65, ' ') + Number(Page, 3) + "/" + Number(Pages, 3) +
                   " 頁 ├╯");
    return text;
}

std::vector<std::string> FinishedScreen::Colours() const {
    std::vector<std::string> colours;
    colours.push_back("FFFFFF7" + Digits('3', 18) + "FF7" + Digits('3', 18) + "F7" +
                      Digits('3', 8) + "F7" + Digits('3', 8) + Digits('6', 14));
    colours.push_back(Digits('3', 2) + Digits('6', 16) + Digits('3', 41) + Digits('6', 8) +
                      Digits('3', 13));
    const std::string totals =
        "3" + Digits('7', 56) + "3" + Digits('7', 9) + Digits('3', 4) + Digits('7', 6) + "333";
    colours.push_back(totals);
    colours.push_back(Digits('3', 2) + Digits('6', 4) + Digits('3', 53) + Digits('6', 4) +
                      Digits('3', 17));
    colours.push_back(totals);
    colours.push_back(Digits('3', 3) + Digits('6', 10) + Digits('3', 39) + Digits('6', 6) +
                      Digits('3', 4) + Digits('6', 14) + Digits('3', 4));
    for (int r = 0; r < 18; ++r) {
        if (r >= int(Rows.size())) {
            colours.push_back("3" + Digits('7', 78) + "3");
            continue;
        }
        colours.push_back("377" + Digits(RowColour(Rows[r], r + 1 == CursorRow), 76) + "3");
    }
    colours.push_back("33" + Digits('F', 76) + "33");
    return colours;
}

std::vector<ListRow> RowsOf(const std::vector<ImageEntry>& entries) {
    std::vector<ListRow> rows;
    for (const ImageEntry& entry : entries) {
        ListRow row;
        row.Directory = entry.IsDirectory();
        if (entry.Name == std::string(1, '\0')) {
            row.Name = SelfEntryText;
            row.Directory = true;
        } else if (entry.Name == "\x01") {
            row.Name = ParentEntryText;
            row.Directory = true;
        } else {
            row.Name = FromShiftJis(entry.Name) + (row.Directory ? "\\" : "");
        }
        row.Size = entry.Size;
        row.Stamp = entry.StampText();
        rows.push_back(row);
    }
    return rows;
}

void CountFiles(const std::vector<ImageEntry>& entries, FinishedScreen& screen) {
    screen.FileBytes = 0;
    screen.FileCount = 0;
    const ImageEntry* previous = nullptr;
    for (const ImageEntry& entry : entries) {
        if (!entry.IsDirectory()) {
            screen.FileBytes += entry.Size;
            // The further extents of a file in several: records of the
            // same name after one with the multi-extent flag.
            const bool continues = previous != nullptr && !previous->IsDirectory() &&
                                   (previous->Flags & 0x80) != 0 && previous->Name == entry.Name;
            if (!continues) ++screen.FileCount;
        }
        previous = &entry;
    }
}

::testing::AssertionResult ShowsScreen(const ScreenSession& session,
                                       const FinishedScreen& expected) {
    std::string differences;
    const auto text = expected.Text();
    const auto colours = expected.Colours();
    if (session.Rows() < 24 || session.Cols() < 80) {
        return ::testing::AssertionFailure() << "the terminal is smaller than 80x24\n"
                                             << session.Dump();
    }
    // A terminal of 24 rows shows rows 2 to 25 of the screen.
    const int hidden = session.Rows() == 24 ? 1 : 0;
    for (int row = 1 + hidden; row <= 25; ++row) {
        const std::string seen = session.Text(row - hidden, 1, 80);
        if (seen != text[row - 1]) {
            differences += "row " + std::to_string(row) + " text\n  expected: \"" + text[row - 1] +
                           "\"\n  seen:     \"" + seen + "\"\n";
            continue;
        }
        std::string seenColours;
        bool same = true;
        for (int col = 1; col <= 80; ++col) {
            const ScreenCell cell = session.Cell(row - hidden, col);
            const int code = cell.ColourCode();
            const char want = colours[row - 1][col - 1];
            const int wantCode = want <= '9' ? want - '0' : want - 'A' + 10;
            const bool invisible = cell.Text == " " && code >= 0 && code < 8 && wantCode < 8;
            seenColours += code < 0 ? '?' : "0123456789ABCDEF"[code];
            same = same && (invisible || code == wantCode);
        }
        if (!same) {
            differences += "row " + std::to_string(row) +
                           " colours\n  expected: " + colours[row - 1] +
                           "\n  seen:     " + seenColours + "\n";
        }
    }
    if (differences.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << differences << session.Dump();
}

bool WaitForBrowsingScreen(ScreenSession& session, std::chrono::milliseconds timeout) {
    const bool up = session.WaitFor(
        [](const ScreenSession& s) {
            if (s.Rows() == 24 && s.Cols() >= 80) {
                return s.AlternateScreen() && s.Row(24).find("頁 ├╯") != std::string::npos &&
                       s.Row(1).rfind("╭", 0) == 0;
            }
            return s.Rows() >= 25 && s.Cols() >= 80 && s.AlternateScreen() &&
                   s.Row(1).find("ORBLIS Ver1.00") != std::string::npos &&
                   s.Row(25).find("頁 ├╯") != std::string::npos && s.Row(2).rfind("╭", 0) == 0;
        },
        timeout);
    return up && session.WaitStable();
}

}  // namespace orblis::testing
