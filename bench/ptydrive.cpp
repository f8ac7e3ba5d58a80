// ptydrive: drives orblis in a pseudo-terminal of 80x25 for the benchmarks and
// prints what it measured as "name value" lines on standard output.
//
// The program's output is fed to a terminal emulator (libvterm), so every wait
// is for something visible on the emulated screen (a highlighted row, a page
// indicator, a whole screen equal to a snapshot), never a fixed sleep; keys go
// one at a time, each after the screen shows the previous one done, so that
// every key gets a terminal update of its own.
//
// Processor time is the program's own (not its children's): the first field of
// /proc/PID/schedstat, in nanoseconds, and utime + stime of /proc/PID/stat.
//
//   ptydrive screen   WORKDIR N -- PROGRAM ARGS...
//       bytes written for the start-up screen, a directory load, one Down, one
//       page change and one F3 round trip (SHELL is set to /bin/true, a shell
//       that ends at once); then processor time of N Down/Up moves, N
//       Right/Left page changes and N F3 round trips.
//   ptydrive navigate WORKDIR N JOBCOPY -- PROGRAM ARGS...
//       N times: Enter on row 3 of the root (the big directory), timed until
//       the page indicator "  1/228 頁" shows and the output settles; then
//       Backspace, timed the same way. Then ten seconds idle. The job file that
//       the last Enter wrote is copied to JOBCOPY.
//   ptydrive stop     WORKDIR N -- PROGRAM ARGS...
//       N times each: Ctrl+\ on the start-up screen, and Ctrl+\ during a copy
//       of the file on row 3 of the root once the progress line shows, each
//       timed from the key until the final line "強制終了しました。" is on
//       the screen. The program is started anew for every run; the copy is
//       to last long (KELVAR_RATE in the environment).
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
//
// The big image's root lists its own entry, its parent's and the directory of
// 4096 entries on row 3, whose page indicator reads "  1/228 頁".

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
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

// utime + stime in clock ticks, the coarse cross-check of CpuNs.
long long CpuTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) Fail("cannot read /proc/PID/stat");
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // Fields after the name start at 3 (state); utime is 14, stime 15.
    for (int n = 3; n <= 15 && (fields >> field); ++n) {
        if (n == 14) utime = std::stoll(field);
        if (n == 15) stime = std::stoll(field);
    }
    return utime + stime;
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

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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

int ScreenMode(const std::string& workdir, int n, const std::vector<std::string>& argv) {
    Session s(workdir, argv);
    WaitRoot(s);
    s.Settle();
    Print("bytes_startup", double(s.Bytes()));

    size_t before = s.Bytes();
    MoveTo(s, 2, Down);
    s.Settle();
    Print("bytes_down", double(s.Bytes() - before));
    MoveTo(s, 3, Down);
    s.Settle();

    before = s.Bytes();
    s.Send(Enter);
    WaitBig(s);
    s.Settle();
    Print("bytes_load", double(s.Bytes() - before));

    before = s.Bytes();
    s.Send(Right);
    WaitBig(s, BigSecondPage);
    s.Settle();
    Print("bytes_page", double(s.Bytes() - before));
    s.Send(Left);
    WaitBig(s);
    s.Settle();

    const std::string snapshot = s.Screen();
    const auto f3RoundTrip = [&] {
        const int entries = s.AltScreenEntries();
        s.Send(F3);
        s.WaitFor([&] { return s.AltScreenEntries() > entries && s.Screen() == snapshot; },
                  "the screen back after F3");
    };
    before = s.Bytes();
    f3RoundTrip();
    s.Settle();
    Print("bytes_f3", double(s.Bytes() - before));

    // Each loop ends where it began: page 1, cursor on row 1. The time of
    // each key is taken once the screen shows it done and orblis sleeps
    // again; the median is the figure (keys between which the processor went
    // to other work cost more), the mean is printed beside it.
    const auto perKey = [&](const char* name, const std::function<void(int)>& key) {
        std::vector<double> costs;
        const long long ticks = CpuTicks(s.Pid());
        const size_t bytesBefore = s.Bytes();
        WaitAsleep(s.Pid());
        for (int i = 0; i < n; ++i) {
            const long long cpu = CpuNs(s.Pid());
            key(i);
            WaitAsleep(s.Pid());
            costs.push_back(double(CpuNs(s.Pid()) - cpu));
        }
        s.Settle();
        double sum = 0;
        for (double c : costs) sum += c;
        Print((std::string("cpu_ns_") + name).c_str(), Median(costs));
        Print((std::string("cpu_ns_mean_") + name).c_str(), sum / n);
        Print((std::string("ticks_total_") + name).c_str(), double(CpuTicks(s.Pid()) - ticks));
        Print((std::string("bytes_avg_") + name).c_str(), double(s.Bytes() - bytesBefore) / n);
    };
    perKey("move", [&](int i) { MoveTo(s, i % 2 == 0 ? 2 : 1, i % 2 == 0 ? Down : Up); });
    if (n % 2) MoveTo(s, 1, Up);
    perKey("page", [&](int i) {
        s.Send(i % 2 == 0 ? Right : Left);
        WaitBig(s, i % 2 == 0 ? BigSecondPage : BigFirstPage);
    });
    if (n % 2) {
        s.Send(Left);
        WaitBig(s);
    }
    perKey("f3", [&](int) { f3RoundTrip(); });

    s.Send("Q");
    Print("exit_status", s.WaitExit());
    return 0;
}

int NavigateMode(const std::string& workdir, int n, const std::string& jobCopy,
                 const std::vector<std::string>& argv) {
    Session s(workdir, argv);
    WaitRoot(s);
    s.Settle();
    std::vector<double> enter, back, enterCpu, backCpu;
    for (int i = 0; i < n; ++i) {
        MoveTo(s, 2, Down);
        MoveTo(s, 3, Down);
        s.Settle();
        long long cpu = CpuNs(s.Pid());
        auto start = Clock::now();
        s.Send(Enter);
        WaitBig(s);
        s.Settle();
        enter.push_back(Ms(s.LastOutput() - start));
        enterCpu.push_back(double(CpuNs(s.Pid()) - cpu) / 1e6);
        if (i == n - 1) break;  // the last Enter's job file is kept
        cpu = CpuNs(s.Pid());
        start = Clock::now();
        s.Send(Backspace);
        WaitRoot(s);
        s.Settle();
        back.push_back(Ms(s.LastOutput() - start));
        backCpu.push_back(double(CpuNs(s.Pid()) - cpu) / 1e6);
    }
    {
        std::ifstream in(workdir + "/orblis$.tmp", std::ios::binary);
        std::ofstream out(jobCopy, std::ios::binary);
        out << in.rdbuf();
        if (!in || !out) Fail("cannot copy the job file");
    }
    Print("enter_ms_median", Median(enter));
    Print("enter_ms_min", *std::min_element(enter.begin(), enter.end()));
    Print("enter_ms_max", *std::max_element(enter.begin(), enter.end()));
    Print("enter_cpu_ms_median", Median(enterCpu));
    if (!back.empty()) {
        Print("back_ms_median", Median(back));
        Print("back_cpu_ms_median", Median(backCpu));
    }

    const long long cpu = CpuNs(s.Pid());
    const long long ticks = CpuTicks(s.Pid());
    const size_t before = s.Bytes();
    const auto until = Clock::now() + 10s;
    while (Clock::now() < until) s.Settle(std::chrono::milliseconds(100));
    Print("idle_cpu_ns", double(CpuNs(s.Pid()) - cpu));
    Print("idle_ticks", double(CpuTicks(s.Pid()) - ticks));
    Print("idle_bytes", double(s.Bytes() - before));

    s.Send("Q");
    Print("exit_status", s.WaitExit());
    return 0;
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

int StopMode(const std::string& workdir, int n, const std::vector<std::string>& argv) {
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
    Print("stop_idle_ms_median", Median(idle));
    Print("stop_copy_ms_median", Median(copying));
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
    if (before.empty() || program.empty()) {
        std::fprintf(stderr,
                     "usage: ptydrive screen WORKDIR N -- PROGRAM ARGS...\n"
                     "       ptydrive navigate WORKDIR N JOBCOPY -- PROGRAM ARGS...\n"
                     "       ptydrive stop WORKDIR N -- PROGRAM ARGS...\n"
                     "       ptydrive visit WORKDIR 0|1 -- PROGRAM ARGS...\n"
                     "       ptydrive rows WORKDIR -- PROGRAM ARGS...\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const std::string& mode = before[0];
    if (mode == "screen" && before.size() == 3) {
        return ScreenMode(before[1], std::stoi(before[2]), program);
    }
    if (mode == "navigate" && before.size() == 4) {
        return NavigateMode(before[1], std::stoi(before[2]), before[3], program);
    }
    if (mode == "stop" && before.size() == 3)
        return StopMode(before[1], std::stoi(before[2]), program);
    if (mode == "rows" && before.size() == 2) return RowsMode(before[1], program);
    if (mode == "visit" && before.size() == 3)
        return VisitMode(before[1], before[2] == "1", program);
    Fail("unknown mode or wrong arguments: " + mode);
}
