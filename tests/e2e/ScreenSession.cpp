#include "tests/e2e/ScreenSession.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/fixtures/TempDir.h"

extern char** environ;

namespace orblis::testing {

namespace {

using Clock = std::chrono::steady_clock;

std::string EncodeUtf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// Whatever the test runner's own terminal is, the program sees an xterm in
// UTF-8; LINES and COLUMNS would override the pty's size in curses, and a
// runner inside tmux or GNU screen would pass on their marks.
std::vector<std::string> SessionEnvironment(const SessionOptions& options) {
    std::map<std::string, std::string> set = {
        {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    std::vector<std::string> unset = {"LINES", "COLUMNS", "LANGUAGE", "TMUX", "TMUX_PANE", "STY"};
    for (const auto& name : options.Unset) {
        set.erase(name);
        unset.push_back(name);
    }
    for (const auto& [name, value] : options.Environment) {
        set[name] = value;
    }
    return ChildEnvironment(set, unset);
}

int PaletteIndex(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return -1;
    }
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        return colour.indexed.idx;
    }
    return -2;  // a direct RGB colour, which no code of ORBLIS asks for
}

// The colour number of ORBLIS (black, blue, green, cyan, red, magenta,
// yellow, white) of a palette index in the terminal's order (black, red,
// green, yellow, blue, magenta, cyan, white): red and blue trade places.
int Basic(int index, int fallback) {
    if (index == -1) {
        return fallback;
    }
    if (index >= 0 && index < 16) {
        const int ansi = index % 8;
        return (ansi & 2) | (ansi & 1) << 2 | (ansi & 4) >> 2;
    }
    return -1;
}

}  // namespace

int ScreenCell::ColourCode() const {
    int fg = Basic(Foreground, 7);
    int bg = Basic(Background, 0);
    if (Reverse) {
        std::swap(fg, bg);
    }
    if (fg < 0 || bg < 0) {
        return -1;
    }
    if (bg == 0) {
        return fg;
    }
    return fg == 0 ? 8 + bg : -1;
}

namespace keys {

std::string Ctrl(char letter) { return std::string(1, char(letter & 0x1F)); }

std::string Utf8(char32_t character) { return EncodeUtf8(character); }

}  // namespace keys

ScreenSession::ScreenSession(const SessionOptions& options)
    : rows_(options.Rows), cols_(options.Cols) {
    if (options.Argv.empty()) {
        throw std::runtime_error("ScreenSession: no program given");
    }
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &ScreenSession::WriteToProgram, this);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
            return ScreenSession::OnSetTermProp(int(prop), value, self);
        };
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    std::vector<std::string> arguments = options.Argv;
    std::vector<std::string> environment = SessionEnvironment(options);
    std::vector<char*> argv, envp;
    for (auto& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    for (auto& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const std::string directory =
        options.WorkingDirectory ? options.WorkingDirectory->string() : std::string();

    winsize size{};
    size.ws_row = (unsigned short)rows_;
    size.ws_col = (unsigned short)cols_;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
        throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
            const char message[] = "ScreenSession: cannot enter the working directory\r\n";
            (void)!::write(2, message, sizeof message - 1);
            ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        const char message[] = "ScreenSession: cannot start the program\r\n";
        (void)!::write(2, message, sizeof message - 1);
        ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

ScreenSession::~ScreenSession() {
    if (!status_) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        Reap(true);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
    vterm_free(vt_);
}

void ScreenSession::WriteToProgram(const char* bytes, size_t length, void* self) {
    auto* session = static_cast<ScreenSession*>(self);
    // A program that never reads its input must not hang the test.
    const auto deadline = Clock::now() + DefaultTimeout;
    while (length > 0 && session->master_ >= 0 && Clock::now() < deadline) {
        const ssize_t n = ::write(session->master_, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= size_t(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd fd{session->master_, POLLOUT, 0};
            ::poll(&fd, 1, 100);
        } else if (n < 0 && errno != EINTR) {
            return;  // the program has gone; what it does not read is lost
        }
    }
}

int ScreenSession::OnSetTermProp(int prop, const void* value, void* self) {
    if (prop == VTERM_PROP_ALTSCREEN) {
        static_cast<ScreenSession*>(self)->altScreen_ =
            static_cast<const VTermValue*>(value)->boolean != 0;
    }
    return 1;
}

void ScreenSession::SendKeys(std::string_view bytes) {
    WriteToProgram(bytes.data(), bytes.size(), this);
}

void ScreenSession::SendKey(Key key, bool shift) {
    const VTermModifier mod = shift ? VTERM_MOD_SHIFT : VTERM_MOD_NONE;
    VTermKey code = VTERM_KEY_NONE;
    switch (key) {
        case Key::Up:
            code = VTERM_KEY_UP;
            break;
        case Key::Down:
            code = VTERM_KEY_DOWN;
            break;
        case Key::Left:
            code = VTERM_KEY_LEFT;
            break;
        case Key::Right:
            code = VTERM_KEY_RIGHT;
            break;
        case Key::PageUp:
            code = VTERM_KEY_PAGEUP;
            break;
        case Key::PageDown:
            code = VTERM_KEY_PAGEDOWN;
            break;
        case Key::Home:
            code = VTERM_KEY_HOME;
            break;
        case Key::End:
            code = VTERM_KEY_END;
            break;
        case Key::Insert:
            code = VTERM_KEY_INS;
            break;
        case Key::Delete:
            code = VTERM_KEY_DEL;
            break;
        case Key::Enter:
            code = VTERM_KEY_ENTER;
            break;
        case Key::Tab:
            code = VTERM_KEY_TAB;
            break;
        case Key::Backspace:
            code = VTERM_KEY_BACKSPACE;
            break;
        case Key::Escape:
            code = VTERM_KEY_ESCAPE;
            break;
        default:
            code = VTermKey(VTERM_KEY_FUNCTION(1 + int(key) - int(Key::F1)));
            break;
    }
    vterm_keyboard_key(vt_, code, mod);
}

void ScreenSession::Resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    winsize size{};
    size.ws_row = (unsigned short)rows;
    size.ws_col = (unsigned short)cols;
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void ScreenSession::TerminalDraws(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

bool ScreenSession::Pump(std::chrono::milliseconds timeout) {
    if (ptyClosed_) {
        // Nothing more can come; wait the time out so that callers polling
        // for the program's end do not spin.
        ::poll(nullptr, 0, int(timeout.count()));
        return false;
    }
    pollfd fd{master_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, int(timeout.count()));
    if (ready <= 0) {
        return false;
    }
    bool got = false;
    char buffer[65536];
    // Bounded, so that a program that writes without pause still lets the
    // caller look at the screen between chunks.
    for (int chunks = 0; chunks < 16; ++chunks) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            raw_.append(buffer, size_t(n));
            vterm_input_write(vt_, buffer, size_t(n));
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || (n < 0 && errno == EIO)) {
            ptyClosed_ = true;  // every holder of the pty's other side has gone
        }
        break;
    }
    return got;
}

void ScreenSession::Reap(bool wait) {
    if (status_) {
        return;
    }
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
}

bool ScreenSession::WaitFor(const std::function<bool(const ScreenSession&)>& predicate,
                            std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (predicate(*this)) {
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (!Pump(std::min(left, std::chrono::milliseconds(50)))) {
            Reap(false);
            if (status_) {
                // Read whatever the program left in the pty before it ended.
                while (Pump(0ms)) {
                }
                return predicate(*this);
            }
        }
    }
}

bool ScreenSession::WaitForText(int row, std::string_view text, std::chrono::milliseconds timeout) {
    return WaitFor(
        [&](const ScreenSession& s) {
            return row <= s.Rows() && s.Row(row).find(text) != std::string::npos;
        },
        timeout);
}

bool ScreenSession::WaitForTextAnywhere(std::string_view text, std::chrono::milliseconds timeout) {
    return WaitFor(
        [&](const ScreenSession& s) {
            for (int row = 1; row <= s.Rows(); ++row) {
                if (s.Row(row).find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        timeout);
}

bool ScreenSession::WaitStable(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (!Pump(quiet)) {
            return true;
        }
    }
    return false;
}

std::optional<int> ScreenSession::WaitExit(std::chrono::milliseconds timeout) {
    WaitFor([](const ScreenSession& s) { return !s.Running(); }, timeout);
    return status_;
}

ScreenCell ScreenSession::Cell(int row, int col) const {
    ScreenCell result;
    VTermScreenCell cell{};
    VTermPos pos{row - 1, col - 1};
    if (row < 1 || row > rows_ || col < 1 || col > cols_ ||
        !vterm_screen_get_cell(screen_, pos, &cell)) {
        throw std::out_of_range("ScreenSession::Cell(" + std::to_string(row) + ", " +
                                std::to_string(col) + ") is off the screen");
    }
    if (cell.chars[0] == uint32_t(-1) && col > 1) {
        // libvterm keeps no pen of its own for the right half of a wide
        // character; it shows in the pen of the left half.
        result = Cell(row, col - 1);
        result.Text.clear();
        result.Width = 0;
        return result;
    }
    if (cell.chars[0] == 0) {
        result.Text = ' ';
        result.Width = 1;
    } else {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
            result.Text += EncodeUtf8(char32_t(cell.chars[i]));
        }
        result.Width = cell.width;
    }
    result.Foreground = PaletteIndex(cell.fg, true);
    result.Background = PaletteIndex(cell.bg, false);
    result.Reverse = cell.attrs.reverse != 0;
    result.Bold = cell.attrs.bold != 0;
    return result;
}

std::string ScreenSession::Text(int row, int first, int last) const {
    std::string text;
    for (int col = first; col <= last && col <= cols_; ++col) {
        text += Cell(row, col).Text;
    }
    return text;
}

std::string ScreenSession::Row(int row, bool trim) const {
    std::string text = Text(row, 1, cols_);
    if (trim) {
        text.erase(text.find_last_not_of(' ') + 1);
    }
    return text;
}

std::vector<std::string> ScreenSession::Screen(bool trim) const {
    std::vector<std::string> rows;
    for (int row = 1; row <= rows_; ++row) {
        rows.push_back(Row(row, trim));
    }
    return rows;
}

std::string ScreenSession::ColourRow(int row, int first, int last) const {
    if (last == 0) {
        last = cols_;
    }
    std::string digits;
    for (int col = first; col <= last; ++col) {
        const int code = Cell(row, col).ColourCode();
        digits += code < 0 ? '?' : "0123456789ABCDEF"[code];
    }
    return digits;
}

std::pair<int, int> ScreenSession::Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
}

std::string ScreenSession::Dump() const {
    std::string text = "screen " + std::to_string(rows_) + "x" + std::to_string(cols_) +
                       (altScreen_ ? " (alternate)" : " (normal)") + ", cursor at row " +
                       std::to_string(Cursor().first) + " column " +
                       std::to_string(Cursor().second) +
                       (status_ ? ", program ended with " + std::to_string(*status_)
                                : std::string(", program running")) +
                       "\n";
    for (int row = 1; row <= rows_; ++row) {
        char number[16];
        std::snprintf(number, sizeof number, "%2d|", row);
        text += number + Row(row, true) + "\n";
    }
    return text;
}

::testing::AssertionResult ScreenRowsAre(const ScreenSession& session,
                                         const std::vector<std::string>& expected, int firstRow) {
    std::string differences;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int row = firstRow + int(i);
        std::string want = expected[i];
        want.erase(want.find_last_not_of(' ') + 1);
        const std::string seen = row <= session.Rows() ? session.Row(row, true) : "(no such row)";
        if (seen != want) {
            differences += "row " + std::to_string(row) + "\n  expected: \"" + want +
                           "\"\n  seen:     \"" + seen + "\"\n";
        }
    }
    if (differences.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << differences << session.Dump();
}

}  // namespace orblis::testing
