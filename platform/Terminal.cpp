#include "platform/Terminal.h"

#include <curses.h>
#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <string.h>
#include <sys/ioctl.h>
#include <term.h>  // defines capability macros such as lines and columns
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "model/Platform.h"
#include "platform/CellGlyphs.h"
#include "platform/Signals.h"
#include "platform/SizeNotice.h"

namespace orblis::platform {

namespace {

constexpr unsigned char QuitKey = 0x1C;  // Ctrl+\, the forced-stop key

// The curses colours of the PC-98 colour numbers 0-7.
constexpr short PaletteColours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short PairOf(int colourCode) { return static_cast<short>(colourCode + 1); }

// The locale decides how ncursesw encodes what it sends: UTF-8 is needed, so a
// locale of another character set gives way to C.UTF-8 for the characters.
void ChooseLocale() {
    setlocale(LC_ALL, "");
    if (strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        setlocale(LC_CTYPE, "C.UTF-8");
    }
}

void AppendCapability(std::string& out, const char* name) {
    const char* value = tigetstr(name);
    if (value != nullptr && value != reinterpret_cast<const char*>(-1)) {
        out += value;
    }
}

}  // namespace

struct Terminal::Shadow {
    Cell Shown[Console::Rows][Console::Columns];
    bool Valid = false;  // Shown is what stdscr holds and the terminal shows
    bool Suspended = false;
    bool Colours = false;
    bool NoticeShown = false;  // the terminal shows the notice for its size
    int HiddenRows = 0;        // the model's top rows left out: 1 on a terminal of 24 rows
    SCREEN* Screen = nullptr;
    struct termios Original {};  // the modes found at Start
    struct termios Ours {};      // the modes while the program holds the terminal
    CrashRestore Restore;
    std::string ClearScreen;  // the terminal's clear-screen sequence, kept past delscreen
};

Terminal::Terminal(const Console& model) : model_(model), shadow_(std::make_unique<Shadow>()) {}

Terminal::~Terminal() {
    if (held_) {
        Stop(false);
    }
}

void Terminal::Start() {
    if (held_) {
        return;
    }
    Shadow& s = *shadow_;
    ChooseLocale();
    if (tcgetattr(STDIN_FILENO, &s.Original) != 0) {
        throw PlatformError(std::string("cannot use the terminal: ") + strerror(errno));
    }
    // After newterm: the terminal back as it was found, then the error.
    const auto giveBack = [&s](int error) {
        endwin();
        delscreen(s.Screen);
        s.Screen = nullptr;
        tcsetattr(STDIN_FILENO, TCSANOW, &s.Original);
        throw PlatformError(std::string("cannot use the terminal: ") + strerror(error));
    };
    s.Screen = newterm(nullptr, stdout, stdin);
    if (s.Screen == nullptr) {
        const char* type = getenv("TERM");
        throw PlatformError(std::string("cannot use the terminal: unknown terminal type ") +
                            (type != nullptr ? type : "(TERM not set)"));
    }
    set_term(s.Screen);
    // Until it has once been suspended and resumed, ncurses writes its output
    // out at every cursor move of an update (some fifty writes for a page of
    // the list, each a wake-up of whatever reads the terminal); once resumed,
    // an update goes out in one write. It is resumed here, before anything is
    // drawn, and before colours are started, so that neither step resets the
    // terminal's palette.
    endwin();
    doupdate();

    s.Colours = has_colors() && start_color() == OK && COLOR_PAIRS > 16;
    if (s.Colours) {
        for (int n = 0; n < 8; ++n) {
            init_pair(PairOf(n), PaletteColours[n], COLOR_BLACK);
            init_pair(PairOf(8 + n), COLOR_BLACK, PaletteColours[n]);
        }
        // What lies outside the 80x25 cells is black as well.
        wbkgdset(stdscr, ' ' | COLOR_PAIR(PairOf(7)));
    }
    noecho();
    cbreak();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    curs_set(1);
    // A frame goes out whole: ncurses would otherwise break an update off to
    // look for typed keys between its writes.
    typeahead(-1);

    // ncurses has set its modes; now the signal keys. Ctrl+\ stays the QUIT
    // character and raises SIGQUIT; the other keys the driver would act on
    // arrive as plain bytes.
    struct termios modes {};
    if (tcgetattr(STDIN_FILENO, &modes) != 0) giveBack(errno);
    modes.c_lflag |= ISIG;
    modes.c_cc[VQUIT] = QuitKey;
    modes.c_cc[VINTR] = _POSIX_VDISABLE;
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    modes.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    modes.c_cc[VLNEXT] = _POSIX_VDISABLE;
    modes.c_cc[VDISCARD] = _POSIX_VDISABLE;
    modes.c_iflag &= ~(IXON | ISTRIP | INLCR | IGNCR | ICRNL);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0) giveBack(errno);
    s.Ours = modes;
    // So that ncurses puts these back after a suspension of its own (SIGTSTP).
    def_prog_mode();

    std::string reset;
    AppendCapability(reset, "rmkx");
    AppendCapability(reset, "sgr0");
    AppendCapability(reset, "cnorm");
    AppendCapability(reset, "rmcup");
    s.Restore.Fd = STDOUT_FILENO;
    s.Restore.ResetLength = std::min(reset.size(), sizeof s.Restore.Reset);
    memcpy(s.Restore.Reset, reset.data(), s.Restore.ResetLength);
    s.Restore.Modes = s.Original;
    SetCrashRestore(&s.Restore);
    s.ClearScreen.clear();
    AppendCapability(s.ClearScreen, "clear");

    s.Valid = false;
    s.Suspended = false;
    held_ = true;
}

void Terminal::Present() {
    Shadow& s = *shadow_;
    if (!held_ || s.Suspended) {
        return;
    }
    int height = 0;
    int width = 0;
    getmaxyx(stdscr, height, width);
    if (height < LeastRows || width < LeastColumns) {
        if (!s.NoticeShown) {
            // The whole terminal is cleared and drawn, since what it showed
            // before the resize need not be what curses thinks it shows.
            werase(stdscr);
            const std::vector<std::string> notice =
                SizeNoticeLines(height, width, TmuxStatusRows());
            for (size_t row = 0; row < notice.size(); ++row) {
                mvwaddstr(stdscr, static_cast<int>(row), 0, notice[row].c_str());
            }
            clearok(curscr, TRUE);
            wnoutrefresh(stdscr);
            doupdate();
            s.NoticeShown = true;
        }
        // When the terminal is large enough again the whole screen is drawn
        // from the model.
        s.Valid = false;
        return;
    }
    s.NoticeShown = false;
    // One row short, the screen goes without its first row, the key help and
    // the title: everything else the user needs stands on rows 2 to 25.
    const int hidden = height < Console::Rows ? 1 : 0;
    if (hidden != s.HiddenRows) {
        s.HiddenRows = hidden;
        s.Valid = false;
    }
    if (!s.Valid) {
        werase(stdscr);
        clearok(curscr, TRUE);
    }
    for (int row = 1 + hidden; row <= Console::Rows; ++row) {
        DrawRow(row);
    }
    s.Valid = true;
    wmove(stdscr, std::max(model_.CursorRow() - hidden, 1) - 1,
          std::min(model_.CursorColumn(), Console::Columns) - 1);
    wnoutrefresh(stdscr);
    doupdate();
}

void Terminal::DrawRow(int row) {
    Shadow& s = *shadow_;
    Cell* shown = s.Shown[row - 1];
    // Index 0 and Columns + 1 stay false so the neighbours below need no checks.
    bool dirty[Console::Columns + 2] = {};
    for (int column = 1; column <= Console::Columns; ++column) {
        dirty[column] = !s.Valid || !(model_.At(row, column) == shown[column - 1]);
    }
    // Both halves of a double-width character, as it is now and as it was,
    // are drawn together.
    for (int column = Console::Columns; column > 1; --column) {
        if (dirty[column] && (model_.At(row, column).Part == CellPart::Trail ||
                              shown[column - 1].Part == CellPart::Trail)) {
            dirty[column - 1] = true;
        }
    }
    for (int column = 1; column < Console::Columns; ++column) {
        if (dirty[column] && (model_.At(row, column).Part == CellPart::Lead ||
                              shown[column - 1].Part == CellPart::Lead)) {
            dirty[column + 1] = true;
        }
    }
    for (int column = 1; column <= Console::Columns;) {
        if (!dirty[column]) {
            ++column;
            continue;
        }
        DrawnCell drawn = GlyphAt(model_, row, column);
        attr_t attributes = A_NORMAL;
        short pair = 0;
        if (s.Colours) {
            pair = PairOf(drawn.Colour & 0x0F);
        } else if (drawn.Colour >= 8) {
            attributes = A_REVERSE;
        }
        wchar_t text[2] = {drawn.Shape.Character, L'\0'};
        cchar_t character;
        setcchar(&character, text, attributes, pair, nullptr);
        mvwadd_wch(stdscr, row - 1 - s.HiddenRows, drawn.Column - 1, &character);
        if (drawn.Shape.Padded) {
            wchar_t blank[2] = {L' ', L'\0'};
            setcchar(&character, blank, attributes, pair, nullptr);
            mvwadd_wch(stdscr, row - 1 - s.HiddenRows, drawn.Column, &character);
        }
        column = drawn.Column + drawn.Width;
    }
    for (int column = 1; column <= Console::Columns; ++column) {
        shown[column - 1] = model_.At(row, column);
    }
}

void Terminal::FollowSize() {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resize_term(size.ws_row, size.ws_col);
    }
    shadow_->Valid = false;
    shadow_->NoticeShown = false;
}

bool Terminal::TooSmall() const {
    if (!held_) {
        return false;
    }
    int height = 0;
    int width = 0;
    getmaxyx(stdscr, height, width);
    return height < LeastRows || width < LeastColumns;
}

void Terminal::Resize() {
    if (!held_) {
        return;
    }
    FollowSize();
    Present();
}

void Terminal::Suspend() {
    Shadow& s = *shadow_;
    if (!held_ || s.Suspended) {
        return;
    }
    SetCrashRestore(nullptr);
    def_prog_mode();
    endwin();
    tcsetattr(STDIN_FILENO, TCSADRAIN, &s.Original);
    s.Suspended = true;
}

void Terminal::Resume() {
    Shadow& s = *shadow_;
    if (!held_ || !s.Suspended) {
        return;
    }
    reset_prog_mode();
    tcsetattr(STDIN_FILENO, TCSADRAIN, &s.Ours);
    s.Suspended = false;
    SetCrashRestore(&s.Restore);
    // The size may have changed while the child had the terminal.
    FollowSize();
    Present();
    // Giving the terminal back left keypad transmit mode; the keys are read
    // in it again.
    keypad(stdscr, TRUE);
}

void Terminal::Stop(bool showRows) {
    Shadow& s = *shadow_;
    if (!held_) {
        return;
    }
    SetCrashRestore(nullptr);
    if (!s.Suspended) {
        endwin();
    }
    tcsetattr(STDIN_FILENO, TCSADRAIN, &s.Original);
    delscreen(s.Screen);
    s.Screen = nullptr;
    s.Suspended = false;
    held_ = false;
    if (showRows) {
        ShowRowsAboveCursor();
    }
}

void Terminal::ShowRowsAboveCursor() {
    std::string text = shadow_->ClearScreen;
    for (int row = 1; row < model_.CursorRow(); ++row) {
        text += RowText(model_, row);
        text += '\n';
    }
    fflush(stdout);
    std::string_view rest = text;
    while (!rest.empty()) {
        ssize_t written = write(STDOUT_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;  // the terminal is gone; nothing more to tell it
        }
        rest.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace orblis::platform
