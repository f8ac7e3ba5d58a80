// ptydrive: drives orblis in a pseudo-terminal of 80x25 for the benchmarks and
// prints what it measured on standard output, a line each: "sample NAME
// VALUE" for one measurement, "load VALUE" (the load average) at the start
// of every round, "value NAME VALUE" for a figure measured once.
//
// The program's output is fed to a terminal emulator (libvterm), so every wait
// is for something visible on the emulated screen (a highlighted row, a page
// indicator, a whole screen equal to a snapshot), never a fixed sleep; keys go
// one at a time, each after the screen shows the previous one done, so that
// every key gets a terminal update of its own.
//
// Processor time is the program's own (not its children's): the first field of
// /proc/PID/schedstat, in nanoseconds.
//
// The measuring modes take sessions (programs driven in a pseudo-terminal of
// their own, in WORKDIR/NAME, all started at once) and commands (programs run
// as hyperfine -N runs them: no shell, the standard streams the null device),
// and run them in ROUNDS rounds, every one of them once a round, in the order
// given and in the reverse order every other round:
//
//   SESSION  session NAME PROGRAM ARGS... ;
//   COMMAND  command NAME DIR [VAR=VALUE...] PROGRAM ARGS... ;
//
//   ptydrive screen   WORKDIR ROUNDS SESSION...
//       bytes written for the start-up screen, a directory load, one Down, one
//       page change and one F3 round trip (SHELL is set to /bin/true, a shell
//       that ends at once); then, each round, processor time of a Down and an
//       Up, a Right and a Left, and an F3 round trip.
//   ptydrive navigate WORKDIR ROUNDS SESSION|COMMAND...
//       each round, in every session: Enter on row 3 of the root (the big
//       directory), timed until the page indicator "  1/228 頁" shows and the
//       output settles (the time of the last byte), then Backspace, timed the
//       same way; and every command once, its wall time, after 100 ms
//       without a run (as a key comes after its screen has settled). A
//       round unrecorded comes first. Then ten seconds idle.
//   ptydrive stop     WORKDIR ROUNDS SESSION...
//       each round, for every session: Ctrl+\ on the start-up screen, and
//       Ctrl+\ during a copy of the file on row 3 of the root once the
//       progress line shows, each timed from the key until the final line
//       "強制終了しました。" is on the screen, in a program started anew. The
//       copy is to last long (KELVAR_RATE in the environment).
//   ptydrive visit    WORKDIR ENTER -- PROGRAM ARGS...
//       start-up, then (ENTER = 1) Enter on row 3 of the root, then Q; for
//       peak memory under /usr/bin/time. Prints the program's own VmHWM just
//       before Q (time's figure is the largest of the program and its readers).
//   ptydrive rows     WORKDIR -- PROGRAM ARGS...
//       for the drive tests: once row 25 shows the page indicator or a
//       reader's line, every row as "rowN TEXT" and then "rows-end"; then
//       for each line of standard input, "\ TEXT" types a backslash and
//       prints the rows again once row 3 or 25 shows TEXT, and "q" types Q
//       and ends.
//   ptydrive jobfile  WORKDIR JOBCOPY -- PROGRAM ARGS...
//       Enter on row 3 of the root; the job file it wrote is copied to JOBCOPY.
//
// The big image's root lists its own entry, its parent's and the directory of
// 4096 entries on row 3, whose page indicator reads "  1/228 頁".

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int Rows = 25;
constexpr int Cols = 80;
constexpr auto Timeout = 30s;
constexpr auto Quiet = 100ms;

const std::string RootIndicator = "  1/  1 頁";
const std::string BigFirstPage = "  1/228 頁";
const std::string BigSecondPage = "  2/228 頁";

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "ptydrive: %s\n", message.c_str());
    std::exit(1);
}

void AppendUtf8(std::string& out, uint32_t c) {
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
}

class Session {
public:
    Session(const std::string& workdir, const std::vector<std::string>& argv) {
        vt_ = vterm_new(Rows, Cols);
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(vt_, &Session::Answer, this);
        screen_ = vterm_obtain_screen(vt_);
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks c{};
            c.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
                if (prop == VTERM_PROP_ALTSCREEN && value->boolean) {
                    ++static_cast<Session*>(self)->altScreenEntries_;
                }
                return 1;
            };
            return c;
        }();
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);

        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string text = *e;
            if (text.rfind("LINES=", 0) == 0 || text.rfind("COLUMNS=", 0) == 0 ||
                text.rfind("TERM=", 0) == 0 || text.rfind("LANG=", 0) == 0 ||
                text.rfind("LC_ALL=", 0) == 0 || text.rfind("LANGUAGE=", 0) == 0 ||
                text.rfind("SHELL=", 0) == 0) {
                continue;
            }
            env.push_back(text);
        }
        env.push_back("TERM=xterm-256color");
        env.push_back("LANG=C.UTF-8");
        env.push_back("LC_ALL=C.UTF-8");
        // F3 then costs a shell that ends at once: the round trip is leaving
        // the terminal, taking it back and the whole-screen redraw.
        env.push_back("SHELL=/bin/true");
        std::vector<std::string> args = argv;
        std::vector<char*> cargv, cenv;
        for (auto& a : args) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env) cenv.push_back(e.data());
        cenv.push_back(nullptr);

        winsize size{};
        size.ws_row = Rows;
        size.ws_col = Cols;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) Fail(std::string("forkpty: ") + std::strerror(errno));
        if (pid_ == 0) {
            if (chdir(workdir.c_str()) != 0) _exit(126);
            execve(cargv[0], cargv.data(), cenv.data());
            _exit(127);
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    ~Session() {
        if (!ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        vterm_free(vt_);
    }

    int Pid() const { return pid_; }
    size_t Bytes() const { return bytes_; }
    int AltScreenEntries() const { return altScreenEntries_; }
    Clock::time_point LastOutput() const { return lastOutput_; }

    void Send(const std::string& keys) { Answer(keys.data(), keys.size(), this); }

    // Reads output until predicate holds; fails after Timeout.
    void WaitFor(const std::function<bool()>& predicate, const char* what) {
        const auto deadline = Clock::now() + Timeout;
        while (!predicate()) {
            if (Clock::now() > deadline)
                Fail(std::string("timed out waiting for ") + what + "\n" + Dump());
            if (!Pump(50ms) && ended_) Fail(std::string("program ended waiting for ") + what);
        }
    }

    // Reads until no byte has come for quiet.
    void Settle(std::chrono::milliseconds quiet = Quiet) {
        while (Pump(quiet)) {
        }
    }

    int WaitExit() {
        const auto deadline = Clock::now() + Timeout;
        while (!ended_) {
            if (Clock::now() > deadline) Fail("timed out waiting for the program to end");
            Pump(50ms);
        }
        return status_;
    }

    std::string Row(int row) const {
        std::string out;
        for (int col = 0; col < Cols; ++col) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
            if (cell.chars[0] == uint32_t(-1)) continue;  // right half of a wide character
            if (cell.chars[0] == 0) {
                out += ' ';
                continue;
            }
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
                AppendUtf8(out, cell.chars[i]);
            }
        }
        return out;
    }

    std::string Screen() const {
        std::string out;
        for (int row = 1; row <= Rows; ++row) out += Row(row) + "\n";
        return out;
    }

    std::string Dump() const { return Screen(); }

    // The cursor bar: the cell in column 30 of the list row shows in reverse
    // or on a coloured background.
    bool Highlighted(int listRow) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{listRow + 6 - 1, 29}, &cell);
        if (cell.attrs.reverse) return true;
        if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return false;
        if (VTERM_COLOR_IS_INDEXED(&cell.bg)) return cell.bg.indexed.idx != 0;
        return cell.bg.rgb.red || cell.bg.rgb.green || cell.bg.rgb.blue;
    }

    bool RowHas(int row, const std::string& text) const {
        return Row(row).find(text) != std::string::npos;
    }

    // Only listRow of the 18 is highlighted.
    bool OnlyHighlighted(int listRow) const {
        for (int r = 1; r <= 18; ++r) {
            if (Highlighted(r) != (r == listRow)) return false;
        }
        return true;
    }

private:
    static void Answer(const char* bytes, size_t length, void* self) {
        auto* s = static_cast<Session*>(self);
        while (length > 0) {
            const ssize_t n = write(s->master_, bytes, length);
            if (n > 0) {
                bytes += n;
                length -= size_t(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd fd{s->master_, POLLOUT, 0};
                poll(&fd, 1, 100);
            } else if (n < 0 && errno != EINTR) {
                return;
            }
        }
    }

    bool Pump(std::chrono::milliseconds timeout) {
        if (!closed_) {
            pollfd fd{master_, POLLIN, 0};
            if (poll(&fd, 1, int(timeout.count())) > 0) {
                bool got = false;
                char buffer[65536];
                for (;;) {
                    const ssize_t n = read(master_, buffer, sizeof buffer);
                    if (n > 0) {
                        bytes_ += size_t(n);
                        lastOutput_ = Clock::now();
                        vterm_input_write(vt_, buffer, size_t(n));
                        got = true;
                        continue;
                    }
                    if (n < 0 && errno == EINTR) continue;
                    if (n == 0 || (n < 0 && errno == EIO)) closed_ = true;
                    break;
                }
                if (got) return true;
            }
        } else if (!ended_) {
            poll(nullptr, 0, int(timeout.count()));
        }
        Reap();
        return false;
    }

    void Reap() {
        if (ended_) return;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    int pid_ = -1;
    bool closed_ = false;
    bool ended_ = false;
    int status_ = 0;
    size_t bytes_ = 0;
    int altScreenEntries_ = 0;
    Clock::time_point lastOutput_ = Clock::now();
};

// The program's own processor time so far, in nanoseconds.
long long CpuNs(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    if (!(in >> ns)) Fail("cannot read /proc/PID/schedstat");
    return ns;
}

// Waits until the process sleeps (state S: orblis waiting for a key), so that
// what it does for one key is over before its processor time is read.
void WaitAsleep(int pid) {
    const auto deadline = Clock::now() + Timeout;
    for (;;) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S') return;
        if (Clock::now() > deadline) Fail("timed out waiting for the program to sleep");
        poll(nullptr, 0, 0);
    }
}

void Print(const char* name, double value) { std::printf("%s %.6g\n", name, value); }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Key bytes as xterm sends them with the keypad in application mode, which
// ncurses asks for (keypad TRUE).
const std::string Down = "\x1bOB";
const std::string Up = "\x1bOA";
const std::string Right = "\x1bOC";
const std::string Left = "\x1bOD";
const std::string F3 = "\x1bOR";
const std::string Enter = "\r";
const std::string Backspace = "\x7f";

void WaitRoot(Session& s) {
    s.WaitFor(
        [&] { return s.RowHas(25, RootIndicator) && s.OnlyHighlighted(1) && s.RowHas(9, "BIG"); },
        "the root of the big image");
}

void WaitBig(Session& s, const std::string& indicator = BigFirstPage) {
    s.WaitFor(
        [&] { return s.RowHas(25, indicator) && s.OnlyHighlighted(1) && s.RowHas(24, "FILE"); },
        "a page of the directory of 4096 entries");
}

void MoveTo(Session& s, int listRow, const std::string& key) {
    s.Send(key);
    s.WaitFor([&] { return s.OnlyHighlighted(listRow); }, "the cursor to move");
}

// A program to drive in a pseudo-terminal of its own, or a command to time
// beside it, as the command line names them.
struct Item {
    bool IsSession = true;
    std::string Name;
    std::string Dir;                    // a command's working directory
    std::vector<std::string> Settings;  // a command's VAR=VALUE over the environment
    std::vector<std::string> Argv;      // the program and its arguments
};

// "session NAME PROGRAM ARGS... ;" and "command NAME DIR [VAR=VALUE...]
// PROGRAM ARGS... ;", one after the other.
std::vector<Item> ParseItems(const std::vector<std::string>& words) {
    std::vector<Item> items;
    for (size_t i = 0; i < words.size();) {
        Item item;
        if (words[i] != "session" && words[i] != "command")
            Fail("expected session or command: " + words[i]);
        item.IsSession = words[i] == "session";
        if (++i >= words.size()) Fail("a name is missing");
        item.Name = words[i++];
        if (!item.IsSession) {
            if (i >= words.size()) Fail("a directory is missing");
            item.Dir = words[i++];
            while (i < words.size() && words[i] != ";" && words[i].find('=') != std::string::npos &&
                   words[i][0] != '/') {
                item.Settings.push_back(words[i++]);
            }
        }
        while (i < words.size() && words[i] != ";") item.Argv.push_back(words[i++]);
        if (i < words.size()) ++i;  // the ";"
        if (item.Argv.empty()) Fail("no program for " + item.Name);
        items.push_back(std::move(item));
    }
    return items;
}

// Runs item as hyperfine -N runs a command: no shell, its standard streams the
// null device, in its directory, waited for. Returns its wall time in ms.
double RunCommand(const Item& item) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string text = *e;
        bool replaced = false;
        for (const std::string& setting : item.Settings) {
            if (text.compare(0, setting.find('=') + 1, setting, 0, setting.find('=') + 1) == 0) {
                replaced = true;
            }
        }
        if (!replaced) env.push_back(text);
    }
    env.insert(env.end(), item.Settings.begin(), item.Settings.end());
    std::vector<std::string> args = item.Argv;
    std::vector<char*> cargv, cenv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, item.Dir.c_str());
    pid_t pid = -1;
    const auto start = Clock::now();
    const int error = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) Fail("cannot run " + item.Argv[0] + ": " + std::strerror(error));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) Fail(std::string("waitpid: ") + std::strerror(errno));
    }
    const auto end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(item.Name + " failed");
    return Ms(end - start);
}

// One measurement, one line: "sample NAME VALUE"; the load average at the
// start of a round: "load VALUE"; a figure measured once: "value NAME VALUE".
void Sample(const std::string& name, double value) {
    std::printf("sample %s %.6g\n", name.c_str(), value);
}
void Value(const std::string& name, double value) {
    std::printf("value %s %.6g\n", name.c_str(), value);
}
void Load() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    std::printf("load %.2f\n", load);
}

// The order of round r: as given, and reversed every other round.
template <typename T>
std::vector<T> RoundOrder(const std::vector<T>& items, int round) {
    std::vector<T> order = items;
    if (round % 2 == 1) std::reverse(order.begin(), order.end());
    return order;
}

std::string SessionDir(const std::string& workdir, const Item& item) {
    const std::string dir = workdir + "/" + item.Name;
    mkdir(dir.c_str(), 0755);
    return dir;
}

int ScreenMode(const std::string& workdir, int rounds, const std::vector<Item>& items) {
    struct Driven {
        const Item* Of;
        std::unique_ptr<Session> S;
        std::string Snapshot;  // the directory's first page, to which F3 comes back
    };
    std::vector<Driven> driven;
    for (const Item& item : items) {
        if (!item.IsSession) Fail("screen takes sessions only");
        driven.push_back(
            {&item, std::make_unique<Session>(SessionDir(workdir, item), item.Argv), {}});
    }
    const auto f3RoundTrip = [](Driven& d) {
        Session& s = *d.S;
        const int entries = s.AltScreenEntries();
        s.Send(F3);
        s.WaitFor([&] { return s.AltScreenEntries() > entries && s.Screen() == d.Snapshot; },
                  "the screen back after F3");
    };
    // What each redraw sends, once per session: the same every time.
    for (Driven& d : driven) {
        Session& s = *d.S;
        const std::string& name = d.Of->Name;
        WaitRoot(s);
        s.Settle();
        Value(name + "_bytes_startup", double(s.Bytes()));
        size_t before = s.Bytes();
        MoveTo(s, 2, Down);
        s.Settle();
        Value(name + "_bytes_down", double(s.Bytes() - before));
        MoveTo(s, 3, Down);
        s.Settle();
        before = s.Bytes();
        s.Send(Enter);
        WaitBig(s);
        s.Settle();
        Value(name + "_bytes_load", double(s.Bytes() - before));
        before = s.Bytes();
        s.Send(Right);
        WaitBig(s, BigSecondPage);
        s.Settle();
        Value(name + "_bytes_page", double(s.Bytes() - before));
        s.Send(Left);
        WaitBig(s);
        s.Settle();
        d.Snapshot = s.Screen();
        before = s.Bytes();
        f3RoundTrip(d);
        s.Settle();
        Value(name + "_bytes_f3", double(s.Bytes() - before));
    }
    // Processor time of each key, taken once the screen shows it done and
    // orblis sleeps again. Each round gives every session a cursor move there
    // and back, a page change there and back and an F3 round trip, the
    // sessions and the kinds of key in turn, in the reverse order every other
    // round; every kind ends where it began (page 1, cursor on row 1).
    enum class Kind { Move, Page, F3 };
    std::vector<std::pair<size_t, Kind>> work;
    for (size_t i = 0; i < driven.size(); ++i) {
        for (Kind kind : {Kind::Move, Kind::Page, Kind::F3}) work.push_back({i, kind});
    }
    const auto timed = [](Session& s, const std::string& name, const std::function<void()>& key) {
        WaitAsleep(s.Pid());
        const long long cpu = CpuNs(s.Pid());
        key();
        WaitAsleep(s.Pid());
        Sample(name, double(CpuNs(s.Pid()) - cpu));
    };
    for (int round = 0; round < rounds; ++round) {
        Load();
        for (const auto& [index, kind] : RoundOrder(work, round)) {
            Driven& d = driven[index];
            Session& s = *d.S;
            const std::string& name = d.Of->Name;
            switch (kind) {
                case Kind::Move:
                    timed(s, name + "_cpu_ns_move", [&] { MoveTo(s, 2, Down); });
                    timed(s, name + "_cpu_ns_move", [&] { MoveTo(s, 1, Up); });
                    break;
                case Kind::Page:
                    timed(s, name + "_cpu_ns_page", [&] {
                        s.Send(Right);
                        WaitBig(s, BigSecondPage);
                    });
                    timed(s, name + "_cpu_ns_page", [&] {
                        s.Send(Left);
                        WaitBig(s);
                    });
                    break;
                case Kind::F3:
                    timed(s, name + "_cpu_ns_f3", [&] { f3RoundTrip(d); });
                    break;
            }
        }
    }
    for (Driven& d : driven) {
        d.S->Send("Q");
        Value(d.Of->Name + "_exit_status", d.S->WaitExit());
    }
    return 0;
}

int NavigateMode(const std::string& workdir, int rounds, const std::vector<Item>& items) {
    std::vector<std::unique_ptr<Session>> sessions(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].IsSession) continue;
        sessions[i] = std::make_unique<Session>(SessionDir(workdir, items[i]), items[i].Argv);
        WaitRoot(*sessions[i]);
        sessions[i]->Settle();
    }
    // Enter on the big directory (row 3 of the root), timed until its first
    // page is drawn and the output has settled (the time of the last byte),
    // then Backspace back to the root, timed the same way.
    const auto visit = [](Session& s, const std::string& name, bool record) {
        MoveTo(s, 2, Down);
        MoveTo(s, 3, Down);
        s.Settle();
        long long cpu = CpuNs(s.Pid());
        auto start = Clock::now();
        s.Send(Enter);
        WaitBig(s);
        s.Settle();
        if (record) {
            Sample(name + "_enter_ms", Ms(s.LastOutput() - start));
            Sample(name + "_enter_cpu_ms", double(CpuNs(s.Pid()) - cpu) / 1e6);
        }
        cpu = CpuNs(s.Pid());
        start = Clock::now();
        s.Send(Backspace);
        WaitRoot(s);
        s.Settle();
        if (record) {
            Sample(name + "_back_ms", Ms(s.LastOutput() - start));
            Sample(name + "_back_cpu_ms", double(CpuNs(s.Pid()) - cpu) / 1e6);
        }
    };
    const auto step = [&](size_t i, bool record) {
        if (sessions[i]) {
            visit(*sessions[i], items[i].Name, record);
        } else {
            // From as quiet a machine as a key is sent from: a session's key
            // follows the 100 ms in which its screen settles, and a start
            // after a pause takes longer than one right after another.
            poll(nullptr, 0, int(Quiet.count()));
            const double ms = RunCommand(items[i]);
            if (record) Sample(items[i].Name + "_ms", ms);
        }
    };
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < items.size(); ++i) order[i] = i;
    // A round unrecorded first: caches, the first dump, the first start.
    for (size_t i : order) step(i, false);
    for (int round = 0; round < rounds; ++round) {
        Load();
        for (size_t i : RoundOrder(order, round)) step(i, true);
    }
    // Idle: what each program does over ten seconds without a key.
    for (size_t i = 0; i < items.size(); ++i) {
        if (!sessions[i]) continue;
        Session& s = *sessions[i];
        const long long cpu = CpuNs(s.Pid());
        const size_t before = s.Bytes();
        const auto until = Clock::now() + 10s;
        while (Clock::now() < until) s.Settle(std::chrono::milliseconds(100));
        Value(items[i].Name + "_idle_cpu_ns", double(CpuNs(s.Pid()) - cpu));
        Value(items[i].Name + "_idle_bytes", double(s.Bytes() - before));
        s.Send("Q");
        Value(items[i].Name + "_exit_status", s.WaitExit());
    }
    return 0;
}

// Enter on the big directory, and a copy of the job file that it wrote.
int JobFileMode(const std::string& workdir, const std::string& jobCopy,
                const std::vector<std::string>& argv) {
    Session s(workdir, argv);
    WaitRoot(s);
    MoveTo(s, 2, Down);
    MoveTo(s, 3, Down);
    s.Send(Enter);
    WaitBig(s);
    s.Settle();
    {
        std::ifstream in(workdir + "/orblis$.tmp", std::ios::binary);
        std::ofstream out(jobCopy, std::ios::binary);
        out << in.rdbuf();
        if (!in || !out) Fail("cannot copy the job file");
    }
    s.Send("Q");
    return s.WaitExit();
}

// The process that runs the program itself: the session's child, or, when the
// program is run under /usr/bin/time, that one's child.
int ProgramPid(const Session& s, const std::vector<std::string>& argv) {
    const std::string& first = argv[0];
    if (first.size() < 5 || first.compare(first.size() - 5, 5, "/time") != 0) return s.Pid();
    std::ifstream in("/proc/" + std::to_string(s.Pid()) + "/task/" + std::to_string(s.Pid()) +
                     "/children");
    int child = -1;
    if (!(in >> child)) Fail("cannot find the program under /usr/bin/time");
    return child;
}

// Peak resident set of a running process, in kilobytes.
long long PeakKb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    }
    Fail("cannot read VmHWM");
}

int VisitMode(const std::string& workdir, bool enterBig, const std::vector<std::string>& argv) {
    Session s(workdir, argv);
    s.WaitFor([&] { return s.RowHas(25, "頁") && s.OnlyHighlighted(1); }, "the start-up screen");
    s.Settle();
    if (enterBig) {
        MoveTo(s, 2, Down);
        MoveTo(s, 3, Down);
        s.Send(Enter);
        WaitBig(s);
        s.Settle();
    }
    Print("vmhwm_kb", double(PeakKb(ProgramPid(s, argv))));
    s.Send("Q");
    Print("exit_status", s.WaitExit());
    return 0;
}

const std::string ForcedStop = "\x1c";  // the forced-stop key, Ctrl+backslash

int StopMode(const std::string& workdir, int rounds, const std::vector<Item>& items) {
    // Each round: for every session, Ctrl+\ on the idle start-up screen and
    // Ctrl+\ during a copy, each in a program started anew, in the reverse
    // order every other round.
    std::vector<std::pair<size_t, bool>> work;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].IsSession) Fail("stop takes sessions only");
        for (const bool copy : {false, true}) work.push_back({i, copy});
    }
    for (int round = 0; round < rounds; ++round) {
        Load();
        for (const auto& [index, copy] : RoundOrder(work, round)) {
            const Item& item = items[index];
            Session s(SessionDir(workdir, item), item.Argv);
            s.WaitFor([&] { return s.RowHas(25, "頁") && s.OnlyHighlighted(1); },
                      "the start-up screen");
            s.Settle();
            if (copy) {
                MoveTo(s, 2, Down);
                MoveTo(s, 3, Down);
                s.Send("C");
                s.WaitFor([&] { return s.RowHas(25, "コピー中"); }, "the progress line");
            }
            const auto start = Clock::now();
            s.Send(ForcedStop);
            s.WaitFor([&] { return s.RowHas(2, "強制終了しました。"); }, "the final screen");
            Sample(item.Name + (copy ? "_stop_copy_ms" : "_stop_idle_ms"),
                   Ms(Clock::now() - start));
            if (s.WaitExit() != 0) Fail("the forced stop did not end with status 0");
        }
    }
    return 0;
}

// For the drive tests: n rounds of Ctrl+\ on the idle start-up screen and
// during a copy of the program in workdir; the slowest stop during a copy
// and the medians, as "stop_copy_ms_max", "stop_idle_ms_median" and
// "stop_copy_ms_median".
int StopTimesMode(const std::string& workdir, int n, const std::vector<std::string>& argv) {
    std::vector<double> idle, copying;
    for (int i = 0; i < n; ++i) {
        for (const bool copy : {false, true}) {
            Session s(workdir, argv);
            s.WaitFor([&] { return s.RowHas(25, "頁") && s.OnlyHighlighted(1); },
                      "the start-up screen");
            s.Settle();
            if (copy) {
                MoveTo(s, 2, Down);
                MoveTo(s, 3, Down);
                s.Send("C");
                s.WaitFor([&] { return s.RowHas(25, "コピー中"); }, "the progress line");
            }
            const auto start = Clock::now();
            s.Send(ForcedStop);
            s.WaitFor([&] { return s.RowHas(2, "強制終了しました。"); }, "the final screen");
            (copy ? copying : idle).push_back(Ms(Clock::now() - start));
            if (s.WaitExit() != 0) Fail("the forced stop did not end with status 0");
        }
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    };
    Print("stop_idle_ms_median", median(idle));
    Print("stop_copy_ms_median", median(copying));
    Print("stop_copy_ms_max", *std::max_element(copying.begin(), copying.end()));
    return 0;
}

int RowsMode(const std::string& workdir, const std::vector<std::string>& argv) {
    Session s(workdir, argv);
    const auto print = [&] {
        for (int row = 1; row <= Rows; ++row) std::printf("row%d %s\n", row, s.Row(row).c_str());
        std::printf("rows-end\n");
        std::fflush(stdout);
    };
    s.WaitFor([&] { return s.RowHas(25, "頁") || s.RowHas(25, "kelvar"); }, "the start-up screen");
    s.Settle();
    print();
    char line[4096];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::string command(line);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
        if (command == "q") {
            s.Send("Q");
            return s.WaitExit();
        }
        if (command.rfind("\\ ", 0) != 0) Fail("unknown rows command: " + command);
        const std::string text = command.substr(2);
        s.Send("\\");
        s.WaitFor([&] { return s.RowHas(3, text) || s.RowHas(25, text); }, text.c_str());
        s.Settle();
        print();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> before, program;
    bool dashes = false;
    for (int i = 1; i < argc; ++i) {
        if (!dashes && std::strcmp(argv[i], "--") == 0) {
            dashes = true;
            continue;
        }
        (dashes ? program : before).push_back(argv[i]);
    }
    const auto usage = [] {
        std::fprintf(stderr,
                     "usage: ptydrive screen WORKDIR ROUNDS SESSION...\n"
                     "       ptydrive navigate WORKDIR ROUNDS ITEM...\n"
                     "       ptydrive stop WORKDIR ROUNDS SESSION...\n"
                     "       ptydrive visit WORKDIR 0|1 -- PROGRAM ARGS...\n"
                     "       ptydrive jobfile WORKDIR JOBCOPY -- PROGRAM ARGS...\n"
                     "       ptydrive rows WORKDIR -- PROGRAM ARGS...\n"
                     "       ptydrive stoptimes WORKDIR N -- PROGRAM ARGS...\n"
                     "SESSION: session NAME PROGRAM ARGS... ';'\n"
                     "ITEM: SESSION | command NAME DIR [VAR=VALUE...] PROGRAM ARGS... ';'\n");
        return 2;
    };
    if (before.empty()) return usage();
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string& mode = before[0];
    if ((mode == "screen" || mode == "navigate" || mode == "stop") && before.size() >= 4 &&
        program.empty()) {
        const std::vector<Item> items =
            ParseItems(std::vector<std::string>(before.begin() + 3, before.end()));
        const int rounds = std::stoi(before[2]);
        if (mode == "screen") return ScreenMode(before[1], rounds, items);
        if (mode == "navigate") return NavigateMode(before[1], rounds, items);
        return StopMode(before[1], rounds, items);
    }
    if (mode == "rows" && before.size() == 2) return RowsMode(before[1], program);
    if (mode == "stoptimes" && before.size() == 3 && !program.empty()) {
        return StopTimesMode(before[1], std::stoi(before[2]), program);
    }
    if (mode == "visit" && before.size() == 3 && !program.empty())
        return VisitMode(before[1], before[2] == "1", program);
    if (mode == "jobfile" && before.size() == 3 && !program.empty())
        return JobFileMode(before[1], before[2], program);
    return usage();
}
