// Faults around a run, end to end: a disk that fills up during a copy, a
// working directory that cannot be written, a reader that is missing or is
// killed while it copies, termination signals at random moments, a terminal
// that shrinks and grows, and a terminal that closes. Each run ends by itself
// within a bound, gives the terminal back, and loses or damages no file.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "tests/e2e/FaultChecks.h"
#include "tests/e2e/OrblisRun.h"
#include "tests/fixtures/HostileImages.h"
#include "tests/fixtures/Unprivileged.h"

namespace orblis::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class FaultTest : public OrblisRun {
protected:
    // orblis IMAGE in work, started through the programs of wrapper (for
    // example prlimit with its options) when given.
    std::unique_ptr<ScreenSession> StartWrapped(const std::vector<std::string>& wrapper,
                                                const std::vector<std::string>& arguments,
                                                const std::map<std::string, std::string>& env = {},
                                                const std::string& program = ORBLIS_BINARY) {
        SessionOptions options;
        options.Argv = wrapper;
        options.Argv.push_back(program);
        for (const std::string& argument : arguments) options.Argv.push_back(argument);
        options.WorkingDirectory = work;
        options.Environment = env;
        options.Environment["SHELL"] = "/bin/sh";
        options.Unset = {"KELVAR_DISC"};
        return std::make_unique<ScreenSession>(options);
    }
};

// A tmpfs of size bytes mounted on a directory for the life of the object.
class SmallDisk {
public:
    SmallDisk(const fs::path& where, std::size_t bytes) : where_(where) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

private:
    fs::path where_;
    bool mounted_ = false;
    std::string error_;
};

// The process ids of the children of parent whose command name is name.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* entry = ::readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        // A process that ends meanwhile fails the read (ESRCH): it is no
        // child any more.
        const int fd =
            ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buffer[1024];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        if (got <= 0) continue;
        const std::string text(buffer, size_t(got));
        // pid (comm) state ppid ...: comm may hold blanks and parentheses.
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string comm = text.substr(open + 1, close - open - 1);
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && comm == name) found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

// Whether a child of parent (the reader) holds open a file of dir that has
// bytes in it: a copy under way, whether its file has a name yet or none.
bool ReaderWritesInto(pid_t parent, const fs::path& dir) {
    const fs::path where = fs::canonical(dir);
    // The kernel's list of the children is read at once, where a walk over
    // every process could miss a short copy.
    std::vector<pid_t> children;
    std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                       "/children");
    for (pid_t pid; list >> pid;) children.push_back(pid);
    for (pid_t pid : children) {
        std::error_code error;
        const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
        for (const auto& entry : fs::directory_iterator(fds, error)) {
            const fs::path file = fs::read_symlink(entry.path(), error);
            struct stat status;
            if (!error && file.parent_path() == where &&
                ::stat(entry.path().c_str(), &status) == 0 && status.st_size > 0) {
                return true;
            }
        }
    }
    return false;
}

// Entries of dir whose name begins with a full stop.
std::vector<std::string> HiddenIn(const fs::path& dir) {
    std::vector<std::string> hidden;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) hidden.push_back(name);
    }
    return hidden;
}

// Moves the cursor of a fresh root listing of the fault image to page row
// `row`.
void MoveTo(ScreenSession& session, int row) {
    for (int i = 1; i < row; ++i) session.SendKey(Key::Down);
}

struct FullDisk {
    const char* Name;
    std::string Failure;  // what the bottom row says of the big file
};

TEST_F(FaultTest, ADiskThatFillsUpFailsTheCopyAndKeepsTheFileOfThatName) {
    const FullDisk disks[] = {
        {"a full tmpfs", "kelvar: BIG.BIN;1: No space left on device"},
        {"a file size limit", "kelvar: BIG.BIN;1: File too large"},
    };
    WriteFaultImage(image, 1 << 20);
    const std::string old = "the user's own BIG.BIN, older than the copy\n";
    for (const FullDisk& disk : disks) {
        SCOPED_TRACE(disk.Name);
        std::optional<SmallDisk> small;
        std::vector<std::string> wrapper;
        if (disk.Name == disks[0].Name) {
            small.emplace(work, 256 * 1024);
            if (!small->Mounted()) {
                // Only root may mount; the file size limit below still runs.
                std::cerr << "no tmpfs for the full disk: " << small->Error() << "\n";
                continue;
            }
            ASSERT_EQ(fs::space(work).capacity, 256u * 1024);
        } else {
            const auto prlimit = Installed("prlimit");
            ASSERT_TRUE(prlimit) << "prlimit (util-linux) is needed";
            wrapper = {*prlimit, "--fsize=262144"};
        }
        WriteFile(work / "BIG.BIN", old);

        auto session = StartWrapped(wrapper, {image.string()});
        ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
        // Tag BIG.BIN and SMALL.TXT: the second copy still fits.
        MoveTo(*session, 4);
        session->SendKeys(keys::Tab);
        session->SendKey(Key::Down);
        session->SendKeys(keys::Tab);
        session->SendKeys("C");
        ASSERT_TRUE(WaitForCommandDone(*session, 5)) << session->Dump();
        EXPECT_EQ(MessageShown(*session), disk.Failure) << session->Dump();

        session->SendKeys("q");
        EXPECT_TRUE(EndedWithBanner(*session, "終了しました。"));
        std::map<std::string, std::string> left = EntriesOf(work);
        EXPECT_EQ(left.size(), 2u) << "only the old file and the small copy";
        EXPECT_EQ(left["BIG.BIN"], old) << "the file of the same name is undamaged";
        EXPECT_EQ(left["SMALL.TXT"], FileData(5));
        fs::remove(work / "BIG.BIN");
        fs::remove(work / "SMALL.TXT");
    }
}

TEST_F(FaultTest, AWorkingDirectoryThatCannotBeWrittenEndsTheRunWithThePlatformError) {
    WriteFaultImage(image, 4096);
    std::vector<std::string> wrapper;
    std::string program = ORBLIS_BINARY;
    fs::permissions(dir.Path(), fs::perms(0755));
    if (::geteuid() == 0) {
        // Root may write anywhere: run as nobody, who may read the image and
        // enter the scratch directory but not write the working directory,
        // and who runs copies of the programs, side by side in the scratch
        // directory, since the build tree may be closed to others.
        const auto setpriv = Installed("setpriv");
        if (!setpriv) GTEST_SKIP() << "setpriv (util-linux) is needed to drop root";
        if (const auto why = WhyNobodyCannotReach(dir.Path())) GTEST_SKIP() << *why;
        wrapper = {*setpriv, "--reuid=" + std::to_string(NobodyId),
                   "--regid=" + std::to_string(NobodyGroupId), "--clear-groups"};
        const fs::path bin = dir.MakeDir("bin");
        fs::permissions(bin, fs::perms(0755));
        program = CopyProgram(ORBLIS_BINARY, bin).string();
        CopyProgram(KELVAR_BINARY, bin);
    }
    fs::permissions(image, fs::perms(0644));
    fs::permissions(work, fs::perms(0555));

    auto session = StartWrapped(wrapper, {image.string()}, {}, program);
    EXPECT_EQ(session->WaitExit(), 1) << session->Dump();
    EXPECT_FALSE(session->AlternateScreen());
    EXPECT_TRUE(
        ScreenRowsAre(*session, {"orblis: cannot create orblis$.tmp: Permission denied", ""}));
    EXPECT_TRUE(fs::is_empty(work));
    fs::permissions(work, fs::perms(0755));
}

struct MissingReader {
    const char* Name;
    bool ImageArgument;  // orblis IMAGE, else orblis with KELVAR_DISC set
    int Status;
    std::string Line;  // the one line the program says
};

TEST_F(FaultTest, AMissingReaderEndsTheRunWithAClearLine) {
    const fs::path bin = dir.MakeDir("bin");
    // With IMAGE or without, the reader is looked for before anything else:
    // one line, the reader by the name it is installed under.
    const std::string line =
        "orblis: cannot run kelvar: not found beside orblis (" + bin.string() + ") or on PATH";
    const MissingReader cases[] = {{"orblis IMAGE", true, 1, line}, {"orblis", false, 1, line}};
    WriteFaultImage(image, 4096);
    fs::copy_file(ORBLIS_BINARY, bin / "orblis");
    fs::permissions(bin / "orblis", fs::perms(0755));
    const std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"}};
    ASSERT_FALSE(fs::exists("/usr/bin/kelvar") || fs::exists("/bin/kelvar"));

    for (const MissingReader& c : cases) {
        SCOPED_TRACE(c.Name);
        std::map<std::string, std::string> variables = env;
        std::vector<std::string> arguments;
        if (c.ImageArgument) {
            arguments.push_back(image.string());
        } else {
            variables["KELVAR_DISC"] = image.string();
        }
        auto session = StartWrapped({}, arguments, variables, (bin / "orblis").string());
        EXPECT_EQ(session->WaitExit(), c.Status) << session->Dump();
        EXPECT_FALSE(session->AlternateScreen());
        // Nothing but the line: the terminal was never taken, nothing written.
        EXPECT_EQ(session->RawOutput(), c.Line + "\r\n");
        EXPECT_TRUE(fs::is_empty(work)) << Listing(EntriesOf(work));
    }
}

// The reader is found under either of its names, with and without IMAGE alike.
TEST_F(FaultTest, AReaderNamedKelvarExeBesideTheProgramIsFound) {
    WriteFaultImage(image, 4096);
    const fs::path bin = dir.MakeDir("bin");
    fs::copy_file(ORBLIS_BINARY, bin / "orblis");
    fs::copy_file(KELVAR_BINARY, bin / "kelvar.exe");
    fs::permissions(bin / "orblis", fs::perms(0755));
    fs::permissions(bin / "kelvar.exe", fs::perms(0755));
    ASSERT_FALSE(fs::exists("/usr/bin/kelvar") || fs::exists("/bin/kelvar"));

    for (bool imageArgument : {true, false}) {
        SCOPED_TRACE(imageArgument ? "orblis IMAGE" : "orblis");
        std::map<std::string, std::string> variables = {{"PATH", "/usr/bin:/bin"}};
        std::vector<std::string> arguments;
        if (imageArgument) {
            arguments.push_back(image.string());
        } else {
            variables["KELVAR_DISC"] = image.string();
        }
        auto session = StartWrapped({}, arguments, variables, (bin / "orblis").string());
        ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
        session->SendKeys("q");
        EXPECT_TRUE(EndedWithBanner(*session, "終了しました。"));
    }
}

TEST_F(FaultTest, AReaderKilledWhileItCopiesLeavesNoPartialFile) {
    // Large enough that the copy is caught under way.
    WriteFaultImage(image, 512u << 20);
    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    MoveTo(*session, 4);
    session->SendKeys("C");

    // The reader is a child of orblis; kill it once the file it writes has
    // bytes in it.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::vector<pid_t> readers;
    while (readers.empty() && Clock::now() < deadline) {
        if (ReaderWritesInto(session->Pid(), work))
            readers = ChildrenNamed(session->Pid(), "kelvar");
        if (readers.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(readers.size(), 1u) << "the copy was never seen under way\n"
                                  << Listing(EntriesOf(work));
    ASSERT_EQ(::kill(readers.front(), SIGKILL), 0);
    ASSERT_TRUE(WaitForCommandDone(*session, 4)) << session->Dump();
    EXPECT_EQ(MessageShown(*session), "kelvar.exe: killed by signal 9") << session->Dump();
    EXPECT_FALSE(fs::exists(work / "BIG.BIN")) << "no partial copy under the file's name";
    // The copy was written to a file of no name, which went with the reader.
    EXPECT_TRUE(HiddenIn(work).empty()) << Listing(EntriesOf(work));

    session->SendKeys("\\");
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    session->SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(*session, "終了しました。"));
    EXPECT_TRUE(EntriesOf(work).empty()) << Listing(EntriesOf(work));
}

// Whether the process pid has ended: gone, or a zombie not yet reaped.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close == std::string::npos || text.compare(close, 4, ") Z ") == 0;
}

// orblis killed outright while its reader copies: the reader ends with it and
// leaves nothing of the copy, so a file the user puts under the copy's name
// afterwards (with a second orblis, or by hand) stays theirs.
TEST_F(FaultTest, TheReaderEndsWhenOrblisIsKilled) {
    // 8 MiB at 1 MB/s: the copy would go on for seconds after orblis.
    WriteFaultImage(image, 8u << 20);
    auto session = StartOrblis(25, 80, {{"KELVAR_RATE", "1M"}});
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    MoveTo(*session, 4);
    session->SendKeys("C");
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::vector<pid_t> readers;
    while (readers.empty() && Clock::now() < deadline) {
        if (ReaderWritesInto(session->Pid(), work))
            readers = ChildrenNamed(session->Pid(), "kelvar");
        if (readers.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(readers.size(), 1u) << "the copy was never seen under way";

    ASSERT_EQ(::kill(session->Pid(), SIGKILL), 0);
    const auto killed = Clock::now();
    ASSERT_TRUE(session->WaitExit());
    const std::string own = "the user's BIG.BIN, copied after orblis had gone\n";
    WriteFile(work / "BIG.BIN", own);
    while (!Ended(readers.front()) && Clock::now() < killed + std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(Ended(readers.front())) << "the reader went on copying";
    const double seconds = std::chrono::duration<double>(Clock::now() - killed).count();
    std::cerr << "the reader ended " << seconds << " s after orblis\n";
    EXPECT_LT(seconds, 5.0) << "the reader copied on as an orphan";
    EXPECT_TRUE(ReadFile(work / "BIG.BIN") == own) << "the orphan replaced the user's file";
    EXPECT_TRUE(HiddenIn(work).empty()) << Listing(EntriesOf(work));
}

// A forced stop while the first directory is still being read, from a drive
// that spins up (200 bytes a second): the forced stop's own screen, status 0,
// and no work file left, though the dump was never written.
TEST_F(FaultTest, AForcedStopDuringTheFirstReadEndsWithTheForcedStopScreen) {
    struct Stop {
        const char* Name;
        std::function<void(ScreenSession&)> Act;
    } stops[] = {
        {"Ctrl+\\", [](ScreenSession& s) { s.SendKeys(keys::Ctrl('\\')); }},
        {"SIGTERM", [](ScreenSession& s) { ::kill(s.Pid(), SIGTERM); }},
        {"SIGHUP", [](ScreenSession& s) { ::kill(s.Pid(), SIGHUP); }},
    };
    WriteFaultImage(image, 4096);
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.Name);
        auto session = StartOrblis(25, 80, {{"KELVAR_RATE", "200"}});
        // The terminal is taken, and the reader of the first dump runs.
        ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
            return s.AlternateScreen() && !ChildrenNamed(s.Pid(), "kelvar").empty();
        })) << session->Dump();
        ASSERT_TRUE(fs::exists(work / JobFile));
        ASSERT_FALSE(fs::exists(work / DumpFile));
        stop.Act(*session);
        EXPECT_EQ(session->WaitExit(), 0) << session->Dump();
        EXPECT_FALSE(session->AlternateScreen());
        EXPECT_TRUE(ScreenRowsAre(*session, {"ORBLIS Ver1.00", "強制終了しました。", ""}));
        EXPECT_TRUE(fs::is_empty(work)) << Listing(EntriesOf(work));
    }
}

// A run that ends on a full disk ends with the platform's line, and takes its
// work files with it: the list file it was appending to stays (cut back to
// whole lines), and so does what the disk holds besides.
TEST_F(FaultTest, AFullDiskThatEndsTheRunLeavesNoWorkFile) {
    struct Ending {
        const char* Name;
        int Row;           // the page row whose key is pressed
        std::string Keys;  // what ends the run
        std::string Line;
        std::vector<std::string> Left;
    } endings[] = {
        {"O onto a full disk",
         4,
         "O",
         "orblis: cannot write kelvar.lst: No space left on device",
         {"filler", ListFile}},
        {"Return onto a full disk",
         3,
         std::string(keys::Enter),
         "orblis: cannot write orblis$.tmp: No space left on device",
         {"filler"}},
    };
    WriteFaultImage(image, 4096);
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.Name);
        SmallDisk small(work, 256 * 1024);
        if (!small.Mounted()) GTEST_SKIP() << "no tmpfs for the full disk: " << small.Error();
        auto session = StartOrblis();
        ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
        {
            // Everything that is left of the disk.
            std::ofstream filler(work / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
            }
        }
        MoveTo(*session, ending.Row);
        session->SendKeys(ending.Keys);
        EXPECT_EQ(session->WaitExit(), 1) << session->Dump();
        EXPECT_FALSE(session->AlternateScreen());
        EXPECT_TRUE(ScreenRowsAre(*session, {ending.Line, ""}));
        std::vector<std::string> left;
        for (const auto& [name, content] : EntriesOf(work)) left.push_back(name);
        EXPECT_EQ(left, ending.Left) << Listing(EntriesOf(work));
        if (fs::exists(work / ListFile)) {
            EXPECT_EQ(ReadFile(work / ListFile), "") << "no part of a line";
        }
    }
}

// A kill in the middle of a job file's write (here the file size limit's
// signal, which ends the program as SIGKILL does, at its first write) leaves
// no file behind: the job file has no name until it is whole.
TEST_F(FaultTest, AKillWhileTheJobFileIsWrittenLeavesNoFile) {
    const auto prlimit = Installed("prlimit");
    ASSERT_TRUE(prlimit) << "prlimit (util-linux) is needed";
    if (!MakesUnnamedFiles(work)) {
        GTEST_SKIP() << "the file system of " << work << " makes no files of no name";
    }
    WriteFaultImage(image, 4096);
    auto session = StartWrapped({*prlimit, "--fsize=0"}, {image.string()});
    EXPECT_EQ(session->WaitExit(), 128 + SIGXFSZ) << session->Dump();
    EXPECT_TRUE(fs::is_empty(work)) << Listing(EntriesOf(work));
}

TEST_F(FaultTest, AnImageThatVanishesWhileBrowsingNamesTheReaderFailure) {
    WriteFaultImage(image, 4096);
    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    const std::vector<std::string> root = session->Screen(true);
    fs::remove(image);
    const std::string failure = "kelvar: " + image.string() + ": No such file or directory";

    // The dump is left as it was: the root's records show under the new path.
    MoveTo(*session, 3);
    session->SendKeys(keys::Enter);
    ASSERT_TRUE(WaitForPath(*session, ":\\LIST\\")) << session->Dump();
    EXPECT_EQ(MessageShown(*session), failure.substr(0, 64)) << session->Dump();
    EXPECT_EQ(session->Row(9, true), root[8]) << session->Dump();
    session->SendKeys(keys::Backspace);
    ASSERT_TRUE(WaitForPath(*session, ":\\")) << session->Dump();
    MoveTo(*session, 5);
    session->SendKeys("C");
    ASSERT_TRUE(WaitForCommandDone(*session, 5)) << session->Dump();
    EXPECT_EQ(MessageShown(*session), failure.substr(0, 64)) << session->Dump();
    session->SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(*session, "終了しました。"));
    EXPECT_TRUE(fs::is_empty(work)) << Listing(EntriesOf(work));
}

// When a termination signal comes, counted from the start of orblis.
enum class Moment { Start, Browsing, Copying, Listing };

struct SignalRun {
    int Signal;
    Moment When;
    int MaxDelayMs;  // the signal comes after a random delay up to this
};

std::string Describe(const SignalRun& run, int delay) {
    static const char* moments[] = {"at start", "while browsing", "while copying", "while listing"};
    return std::string(run.Signal == SIGTERM ? "SIGTERM " : "SIGHUP ") + moments[int(run.When)] +
           " after " + std::to_string(delay) + " ms";
}

TEST_F(FaultTest, TerminationSignalsAtRandomMomentsEndTheRunCleanly) {
    const SignalRun runs[] = {
        {SIGTERM, Moment::Start, 40},    {SIGHUP, Moment::Start, 40},
        {SIGTERM, Moment::Start, 200},   {SIGHUP, Moment::Start, 200},
        {SIGTERM, Moment::Browsing, 80}, {SIGHUP, Moment::Browsing, 80},
        {SIGTERM, Moment::Copying, 80},  {SIGHUP, Moment::Copying, 80},
        {SIGTERM, Moment::Listing, 80},  {SIGHUP, Moment::Listing, 80},
    };
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    std::cerr << "random delays from seed " << seed << "\n";
    WriteFaultImage(image, 16u << 20);
    const Bytes big = BigFileData(16u << 20);

    for (const SignalRun& run : runs) {
        const int delay = std::uniform_int_distribution<int>(0, run.MaxDelayMs)(random);
        const std::string what = Describe(run, delay);
        SCOPED_TRACE(what);
        auto session = StartOrblis();
        if (run.When != Moment::Start) {
            ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
        }
        switch (run.When) {
            case Moment::Start:
                break;
            case Moment::Browsing:
                // In and out of LIST, over and over.
                for (int i = 0; i < 20; ++i) {
                    MoveTo(*session, 3);
                    session->SendKeys(keys::Enter);
                    session->SendKeys(keys::Backspace);
                }
                break;
            case Moment::Copying:
                MoveTo(*session, 4);
                for (int i = 0; i < 5; ++i) session->SendKeys("C");
                break;
            case Moment::Listing:
                // A thousand lines a use.
                session->SendKeys(keys::Enter);
                session->SendKey(Key::Home);
                for (int i = 0; i < 20; ++i) session->SendKeys("O");
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ::kill(session->Pid(), run.Signal);

        const std::optional<int> status = session->WaitExit();
        ASSERT_TRUE(status) << "no end within the bound\n" << session->Dump();
        EXPECT_FALSE(session->AlternateScreen()) << session->Dump();
        std::string outcome;
        if (*status == 0) {
            EXPECT_TRUE(ScreenRowsAre(*session, {"ORBLIS Ver1.00", "強制終了しました。", ""}));
            EXPECT_FALSE(fs::exists(work / JobFile));
            EXPECT_FALSE(fs::exists(work / DumpFile));
            EXPECT_TRUE(HiddenIn(work).empty()) << Listing(EntriesOf(work));
            outcome = "forced end";
        } else {
            // Before the signal handlers are in place (the image check): the
            // terminal was never taken.
            EXPECT_EQ(*status, 128 + run.Signal) << session->Dump();
            EXPECT_EQ(session->RawOutput().find("\x1b[?1049h"), std::string::npos);
            outcome = "ended by the signal before the terminal was taken";
        }
        std::cerr << what << ": " << outcome << "\n";

        std::map<std::string, std::string> left = EntriesOf(work);
        if (left.count(ListFile) != 0) {
            // A forced stop may come between two lines of a use, never
            // within one.
            EXPECT_TRUE(WholeLines(left[ListFile]));
        }
        if (left.count("BIG.BIN") != 0) {
            EXPECT_TRUE(ReadFile(work / "BIG.BIN") == big) << "a copy is whole";
        }
        for (const auto& [name, content] : left) {
            EXPECT_TRUE(name == ListFile || name == "BIG.BIN" || name == JobFile ||
                        name == DumpFile)
                << Listing(left);
        }
        for (const auto& entry : fs::directory_iterator(work)) fs::remove(entry.path());
    }
}

// Every cell of the top-left 80x25 of the screen, text and colour.
std::vector<std::string> Cells(const ScreenSession& session) {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) {
        rows.push_back(session.Text(row, 1, 80));
        rows.push_back(session.ColourRow(row, 1, 80));
    }
    return rows;
}

TEST_F(FaultTest, ATerminalShrunkAndGrownAgainComesBackWithTheSameState) {
    WriteFaultImage(image, 16u << 20);
    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    // Page 2 of LIST, two files tagged, the cursor on page row 3.
    MoveTo(*session, 3);
    session->SendKeys(keys::Enter);
    ASSERT_TRUE(WaitForPath(*session, ":\\LIST\\")) << session->Dump();
    session->SendKey(Key::PageDown);
    session->SendKeys("  ");
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) { return CursorOn(s, 3); }))
        << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    const std::vector<std::string> before = Cells(*session);
    EXPECT_EQ(session->Text(25, 68, 76), "  2/ 56 頁") << session->Dump();

    session->Resize(23, 80);
    ASSERT_TRUE(session->WaitForText(1, "ORBLIS needs a terminal of at least 80x24"))
        << session->Dump();
    session->Resize(25, 80);
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    EXPECT_EQ(Cells(*session), before) << session->Dump();

    // The same while the reader copies: the notice comes when the copy is
    // over at the latest, and the screen after it is whole.
    session->SendKeys(keys::Backspace);
    ASSERT_TRUE(WaitForPath(*session, ":\\")) << session->Dump();
    MoveTo(*session, 4);
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) { return CursorOn(s, 4); }));
    ASSERT_TRUE(session->WaitStable());
    const std::vector<std::string> root = Cells(*session);
    session->SendKeys("C");
    session->Resize(20, 60);
    ASSERT_TRUE(session->WaitForText(1, "ORBLIS needs a terminal")) << session->Dump();
    session->Resize(25, 80);
    ASSERT_TRUE(WaitForCommandDone(*session, 4)) << session->Dump();
    session->SendKey(Key::Down);
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) { return CursorOn(s, 4); }));
    ASSERT_TRUE(session->WaitStable());
    EXPECT_EQ(Cells(*session), root) << session->Dump();
    session->SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(*session, "終了しました。"));
    EXPECT_TRUE(ReadFile(work / "BIG.BIN") == BigFileData(16u << 20));
}

// orblis in a pseudo-terminal of its own, for the one thing the session
// harness does not do: close the terminal under the program.
class BarePty {
public:
    BarePty(const std::vector<std::string>& argv, const fs::path& directory) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        std::vector<std::string> environment = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                                "LC_ALL=C.UTF-8", "SHELL=/bin/sh",
                                                "PATH=/usr/bin:/bin"};
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (::chdir(directory.c_str()) != 0) ::_exit(126);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
    }
    ~BarePty() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        CloseMaster();
    }

    // Reads what the program writes until text has come; false after timeout.
    bool ReadUntil(const std::string& text, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (output_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, int(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return false;
            output_.append(buffer, size_t(n));
        }
        return true;
    }
    void Type(const std::string& bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }
    pid_t Pid() const { return pid_; }
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // Waits for the end; the status and the processor time it used.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout, double* cpuSeconds) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            int status = 0;
            rusage usage{};
            if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
                *cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string output_;
};

TEST_F(FaultTest, ATerminalThatClosesEndsTheRunWithoutSpinning) {
    enum class Wait { Nothing, Copy, Shell };
    struct Closing {
        const char* Name;
        std::string Keys;  // typed before the terminal closes
        Wait Until;        // what is under way when it closes
    } closings[] = {
        {"while browsing", "", Wait::Nothing},
        {"while the reader copies", "\x1bOB\x1bOB\x1bOBC", Wait::Copy},
        {"while the command shell runs", "\x1bOR", Wait::Shell},
    };
    WriteFaultImage(image, 64u << 20);
    for (const Closing& closing : closings) {
        SCOPED_TRACE(closing.Name);
        BarePty pty({ORBLIS_BINARY, image.string()}, work);
        // The bottom bar's page mark: the screen is up.
        ASSERT_TRUE(pty.ReadUntil("頁", std::chrono::seconds(10)));
        pty.Type(closing.Keys);
        if (closing.Until == Wait::Copy) {
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            bool underWay = false;
            while (!(underWay = ReaderWritesInto(pty.Pid(), work)) && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(underWay) << "the copy was never seen under way";
        } else if (closing.Until == Wait::Shell) {
            ASSERT_TRUE(pty.ReadUntil("EXIT", std::chrono::seconds(10)));
        }
        const auto closed = Clock::now();
        pty.CloseMaster();
        double cpu = 0;
        const std::optional<int> status = pty.WaitExit(std::chrono::seconds(20), &cpu);
        ASSERT_TRUE(status) << "orblis went on after its terminal closed";
        const double seconds = std::chrono::duration<double>(Clock::now() - closed).count();
        std::cerr << closing.Name << ": status " << *status << " after " << seconds
                  << " s, processor time " << cpu << " s\n";
        // A hang-up is a forced stop: the quit sequence runs, though its
        // banner has no terminal to go to. The processor time counts the
        // reader's copy too.
        EXPECT_EQ(*status, 0);
        EXPECT_LT(cpu, 2.0) << "no busy loop";
        if (closing.Until == Wait::Copy) {
            // The hang-up is a forced stop, which ends the reader first: its
            // copy never takes its name.
            EXPECT_FALSE(fs::exists(work / "BIG.BIN"));
        }
        EXPECT_FALSE(fs::exists(work / JobFile));
        EXPECT_FALSE(fs::exists(work / DumpFile));
        EXPECT_TRUE(HiddenIn(work).empty()) << Listing(EntriesOf(work));
        for (const auto& entry : fs::directory_iterator(work)) fs::remove(entry.path());
    }
}

}  // namespace
}  // namespace orblis::testing
