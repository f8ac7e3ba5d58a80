#pragma once

// Runs a program in a pseudo-terminal and reads its screen back through a
// real terminal emulator (libvterm), for end-to-end tests of what a user sees.
//
// The program starts in a pty of the given size with TERM=xterm-256color and
// the C.UTF-8 locale. Everything it writes goes into the emulated screen
// (alternate screen included: while the program holds the alternate screen the
// rows read are those; after it gives it back, the normal screen's) and into a
// raw copy of every byte. The emulator answers the program's queries and
// encodes named keys as an xterm would in the modes the program has set
// (cursor keys as ESC O A once the program has asked for keypad mode).
//
// Waiting never sleeps for a fixed time: WaitFor polls the pty and returns as
// soon as the screen satisfies the condition; WaitStable returns once no byte
// has come for a quiet period.
//
// Rows and columns are counted from 1, as the program's own screen does.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace orblis::testing {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds DefaultTimeout = 10s;
inline constexpr std::chrono::milliseconds QuietPeriod = 150ms;

struct SessionOptions {
    std::vector<std::string> Argv;  // the program (a path) and its arguments
    int Rows = 25;
    int Cols = 80;
    std::optional<std::filesystem::path> WorkingDirectory;
    // Set on top of the test's own environment (after TERM and the locale,
    // which they may replace); Unset removes variables.
    std::map<std::string, std::string> Environment;
    std::vector<std::string> Unset;
};

// One cell of the emulated screen.
struct ScreenCell {
    std::string Text;  // UTF-8; " " for an empty cell, "" for the right half of a wide one
    int Width = 1;     // 1, 2 for the left half of a wide character, 0 for its right half
    // Palette indices in the terminal's order (1 red, 4 blue, 6 cyan), -1 for
    // the terminal's default.
    int Foreground = -1;
    int Background = -1;
    bool Reverse = false;
    bool Bold = false;

    // The colour code of ORBLIS that the cell shows: n (0-7) for colour n on
    // black, 8 + n for black on colour n, with reverse video and the bright
    // palette (8-15) folded in; the default foreground counts as white and
    // the default background as black.
    int ColourCode() const;
};

// Named keys, encoded by the emulator for the program's current modes.
enum class Key {
    Up,
    Down,
    Left,
    Right,
    PageUp,
    PageDown,
    Home,
    End,
    Insert,
    Delete,
    Enter,
    Tab,
    Backspace,
    Escape,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
};

// Bytes of plain keys, for SendKeys.
namespace keys {
inline constexpr std::string_view Enter = "\r";
inline constexpr std::string_view Backspace = "\x7f";
inline constexpr std::string_view Tab = "\t";
inline constexpr std::string_view Esc = "\x1b";
inline constexpr std::string_view Space = " ";
// xterm's own bytes for keys that SendKey encodes by mode; for tests that
// want the exact sequence whatever the modes.
inline constexpr std::string_view UpNormal = "\x1b[A";
inline constexpr std::string_view ShiftHome = "\x1b[1;2H";
inline constexpr std::string_view PageUp = "\x1b[5~";
inline constexpr std::string_view PageDown = "\x1b[6~";
inline constexpr std::string_view F3 = "\x1bOR";
// The control byte of a letter: Ctrl('c') is 0x03, Ctrl('\\') is 0x1C.
std::string Ctrl(char letter);
// The UTF-8 bytes of one character (for example U+FF80 for a half-width ﾀ).
std::string Utf8(char32_t character);
}  // namespace keys

class ScreenSession {
public:
    explicit ScreenSession(const SessionOptions& options);
    ~ScreenSession();
    ScreenSession(const ScreenSession&) = delete;
    ScreenSession& operator=(const ScreenSession&) = delete;

    // Writes bytes to the program as typed.
    void SendKeys(std::string_view bytes);
    // Types a named key as the terminal would; shift adds the Shift modifier.
    void SendKey(Key key, bool shift = false);
    // Changes the terminal's size: the pty's window size (which sends
    // SIGWINCH to the program) and the emulator's.
    void Resize(int rows, int cols);
    // Feeds bytes to the emulator as if the terminal had drawn them itself,
    // unknown to the program: what a terminal that keeps the cells cut off by
    // a shrink, or reflows its lines, shows after a resize. Comes before any
    // output of the program that has not been read yet.
    void TerminalDraws(std::string_view bytes);

    // Reads the program's output until predicate holds (checked at once and
    // after every chunk), the program ends, or timeout passes. True when it
    // holds.
    bool WaitFor(const std::function<bool(const ScreenSession&)>& predicate,
                 std::chrono::milliseconds timeout = DefaultTimeout);
    // Waits until row (trimmed) contains text.
    bool WaitForText(int row, std::string_view text,
                     std::chrono::milliseconds timeout = DefaultTimeout);
    // Waits until text appears anywhere on the screen.
    bool WaitForTextAnywhere(std::string_view text,
                             std::chrono::milliseconds timeout = DefaultTimeout);
    // Waits until no byte has come for quiet; false when output never paused
    // within timeout.
    bool WaitStable(std::chrono::milliseconds quiet = QuietPeriod,
                    std::chrono::milliseconds timeout = DefaultTimeout);
    // Waits for the program to end and reads what it wrote until then; the
    // exit status (128 + n for signal n), or nothing on timeout.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout = DefaultTimeout);

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    // The row as UTF-8: each character once (a wide one for its two cells),
    // empty cells as blanks; trim drops the trailing blanks.
    std::string Row(int row, bool trim = false) const;
    // Columns first to last of the row, the same way (a wide character that
    // starts at last is taken whole).
    std::string Text(int row, int first, int last) const;
    std::vector<std::string> Screen(bool trim = false) const;
    ScreenCell Cell(int row, int col) const;
    // One hex digit (0-9, A-F) per column: ColourCode of each cell of the row
    // from column first to last.
    std::string ColourRow(int row, int first = 1, int last = 0) const;
    // Row and column of the cursor.
    std::pair<int, int> Cursor() const;
    bool AlternateScreen() const { return altScreen_; }
    bool Running() const { return !status_.has_value(); }
    // The program's process id (it leads a session and process group of its
    // own), for sending it signals.
    int Pid() const { return pid_; }
    // Every byte the program has written so far.
    const std::string& RawOutput() const { return raw_; }
    // The whole screen with row numbers and the cursor, for failure messages.
    std::string Dump() const;

private:
    // Reads what is there, waiting at most timeout for the first byte; false
    // when nothing came (or the pty is closed).
    bool Pump(std::chrono::milliseconds timeout);
    void Reap(bool wait);
    static void WriteToProgram(const char* bytes, size_t length, void* self);
    static int OnSetTermProp(int prop, const void* value, void* self);

    int rows_;
    int cols_;
    int master_ = -1;
    int pid_ = -1;
    std::optional<int> status_;
    bool altScreen_ = false;
    bool ptyClosed_ = false;
    std::string raw_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

// Compares the session's screen, row by row (trailing blanks trimmed on both
// sides), with expected rows given from the top; on a mismatch names the rows
// that differ and prints the whole screen.
::testing::AssertionResult ScreenRowsAre(const ScreenSession& session,
                                         const std::vector<std::string>& expected,
                                         int firstRow = 1);

}  // namespace orblis::testing
