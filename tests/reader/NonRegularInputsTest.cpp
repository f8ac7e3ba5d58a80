// The real kelvar given a FIFO, a device or a socket where it reads a file:
// as the disc, as a sheet or descriptor (whatever its name), as a file that a
// sheet names, or as the job file. It never waits for a writer: each is
// refused with a line that says what it is, and a run that would wait is
// ended by a time limit and fails the test.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/fixtures/RawImages.h"
#include "tests/fixtures/TempDir.h"
#include "tests/reader/KelvarRun.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
namespace fx = orblis::testing;
using testing::JobLineText;

void MakeFifo(const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path; }

// A listening socket's file at path; closed when the test ends.
struct Socket {
    int Fd = -1;
    explicit Socket(const fs::path& path) {
        Fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.string().copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(bind(Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~Socket() { close(Fd); }
};

struct Case {
    std::string Name;
    // Makes the files in dir; returns KELVAR_DISC.
    std::function<std::string(const fx::TempDir& dir)> Make;
    // kelvar's line after "kelvar: ", given dir.
    std::function<std::string(const fs::path& dir)> Error;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.Name; }

const std::string Fifo = "a FIFO, not a regular file";
const std::string FifoForDisc = "a FIFO, not a regular file or block device";

// A FIFO named name as the disc: refused with reason.
Case FifoAsTheDisc(const char* test, std::string name, std::string reason) {
    return {test,
            [name](const fx::TempDir& dir) {
                MakeFifo(dir / name);
                return (dir / name).string();
            },
            [name, reason](const fs::path& dir) { return (dir / name).string() + ": " + reason; }};
}

const Case Cases[] = {
    // Read as plain sectors, or as a sheet or descriptor by its name.
    FifoAsTheDisc("DiscIsAFifo", "disc", FifoForDisc),
    FifoAsTheDisc("DiscIsAFifoNamedIso", "game.iso", FifoForDisc),
    FifoAsTheDisc("SheetIsAFifo", "x.cue", Fifo),
    FifoAsTheDisc("CloneCdDescriptorIsAFifo", "x.ccd", Fifo),
    FifoAsTheDisc("AlcoholDescriptorIsAFifo", "x.mds", Fifo),
    FifoAsTheDisc("NeroImageIsAFifo", "x.nrg", Fifo),
    {"TrackFileIsAFifo",
     [](auto& dir) {
         MakeFifo(dir / "track.bin");
         return dir
             .Write("game.cue", "FILE track.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n")
             .string();
     },
     [](const fs::path& dir) {
         return (dir / "game.cue").string() + ": file \"track.bin\": " + Fifo;
     }},
    {"CloneCdImageIsAFifo",
     [](auto& dir) {
         const auto ccd = fx::WriteCloneCd(dir.Path(), std::string(20 * 2048, '\0'));
         fs::remove(dir / "clone.img");
         MakeFifo(dir / "clone.img");
         return ccd.string();
     },
     [](const fs::path& dir) {
         return (dir / "clone.ccd").string() + ": file \"clone.img\": " + Fifo;
     }},
    {"AlcoholImageIsAFifo",
     [](auto& dir) {
         const auto mds = fx::WriteAlcohol(dir.Path(), std::string(20 * 2048, '\0'));
         fs::remove(dir / "alcohol.mdf");
         MakeFifo(dir / "alcohol.mdf");
         return mds.string();
     },
     [](const fs::path& dir) {
         return (dir / "alcohol.mds").string() + ": file \"alcohol.mdf\": " + Fifo;
     }},
    {"DiscIsACharacterDevice", [](auto&) { return std::string("/dev/null"); },
     [](const fs::path&) {
         return "/dev/null: a character device, not a regular file or block device";
     }},
    {"DiscIsADirectory", [](auto& dir) { return dir.MakeDir("folder.iso").string(); },
     [](const fs::path& dir) { return (dir / "folder.iso").string() + ": Is a directory"; }},
};

class SpecialFiles : public ::testing::TestWithParam<Case> {};

// Each as the disc of a job, and for the check.
TEST_P(SpecialFiles, AreRefusedWithoutWaiting) {
    fx::TempDir dir;
    const fs::path work = dir.MakeDir("work");
    const fs::path scratch = dir.MakeDir("scratch");
    const std::string disc = GetParam().Make(dir);
    const std::string error = "kelvar: " + GetParam().Error(dir.Path()) + "\n";
    testing::WriteAll(work / "orblis$.tmp", JobLineText(32808, 4096, "orblis$.dat"));
    testing::RunOptions options;
    options.disc = disc;
    options.timeLimit = 20;

    const auto job = testing::RunProgram(work, {KELVAR_BINARY, "orblis$.tmp"}, options, scratch);
    EXPECT_EQ(job.status, 1);
    EXPECT_EQ(job.err, error);
    const auto check = testing::RunProgram(work, {KELVAR_BINARY, "--check"}, options, scratch);
    EXPECT_EQ(check.status, 2);
    EXPECT_EQ(check.err, error);
    EXPECT_EQ(testing::Names(work), std::set<std::string>{"orblis$.tmp"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFiles, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return info.param.Name; });

// A job file that is a FIFO, a socket or a device is refused as a job file
// that cannot be read.
TEST(SpecialJobFiles, AreRefusedWithoutWaiting) {
    fx::TempDir dir;
    const fs::path work = dir.MakeDir("work");
    const fs::path scratch = dir.MakeDir("scratch");
    MakeFifo(work / "orblis$.tmp");
    const Socket socket(work / "kelvar.lst");
    const struct {
        std::string Job;
        std::string Error;
    } cases[] = {
        {"orblis$.tmp", "kelvar: orblis$.tmp: " + FifoForDisc + "\n"},
        {"kelvar.lst", "kelvar: kelvar.lst: a socket, not a regular file or block device\n"},
        {"/dev/zero",
         "kelvar: /dev/zero: a character device, not a regular file or block device\n"},
    };
    testing::RunOptions options;
    options.disc = "/nonexistent.iso";
    options.timeLimit = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Job);
        const auto run = testing::RunProgram(work, {KELVAR_BINARY, c.Job}, options, scratch);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.Error);
    }
}

}  // namespace
}  // namespace kelvar
