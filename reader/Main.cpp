// kelvar, the sector reader: carries out the lines of a job file against the
// disc named by KELVAR_DISC (or /dev/cdrom), or checks that the disc holds an
// ISO 9660 volume.

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/CommitQueue.h"
#include "reader/Disc.h"
#include "reader/JobFile.h"
#include "reader/MessageText.h"
#include "reader/Pace.h"
#include "reader/Progress.h"
#include "reader/RecordIndex.h"
#include "reader/RunJobs.h"
#include "reader/SafeName.h"
#include "reader/TargetFile.h"
#include "reader/TargetRuns.h"
#include "reader/VolumeDescriptors.h"
#include "reader/WrittenTargets.h"

namespace {

// A copy of this many bytes or more has its name looked at before it is
// written; a smaller one only when the name turns out to be taken.
constexpr uint64_t LookFirstBytes = uint64_t{1} << 20;

constexpr int StatusFailedLine = 1;
constexpr int StatusUsage = 2;

constexpr char Usage[] =
    "usage: kelvar [--quiet] JOBFILE\n"
    "       kelvar --check\n"
    "       kelvar --help | --version\n"
    "\n"
    "Reads byte ranges of a disc and writes each to a file of the current\n"
    "directory, as the lines of JOBFILE ask. A line reads\n"
    "  \" 1   START   COUNT  NAME\" and ends in CR LF or LF,\n"
    "START and COUNT in bytes; a byte 0x1A ends the file. A list file such as\n"
    "kelvar.lst has the same form. NAME loses its version suffix (;1) and a\n"
    "trailing dot, and Shift-JIS becomes UTF-8; orblis$.dat is written as named.\n"
    "A copy gets the recording time of the file's directory record, found by\n"
    "START and NAME; named as orblis --long-names shows it, it gets the name\n"
    "the disc's author gave, and a zisofs file is decompressed. Lines of one\n"
    "NAME in a row whose ranges follow each other (the extents of a file\n"
    "recorded in several) make one file.\n"
    "\n"
    "The disc is the image or device named by the environment variable\n"
    "KELVAR_DISC, else /dev/cdrom: a plain image (.iso) or device, or raw\n"
    "sectors described by a .cue, .ccd, .mds or .nrg file, or a CHD.\n"
    "KELVAR_RATE, bytes a second with an optional K or M (600K: a 4x drive),\n"
    "makes it read no faster, as a real drive would.\n"
    "\n"
    "  -q, --quiet    no progress line on standard error, which a job that runs\n"
    "                 longer than half a second shows when that is a terminal\n"
    "  --check        exit 0 if the disc holds an ISO 9660 volume, else 2 and why\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version\n"
    "  --             the end of the options: a JOBFILE that begins with - follows\n"
    "\n"
    "Exit status: 0 when every line was done, 1 when a line failed, 2 for a job\n"
    "file that cannot be read or holds a malformed line, or a wrong command line.\n";

// Writes one line "kelvar: <text>" to standard error. Whatever an image or
// sheet put into the text (a path, a name, a section of a descriptor) reaches
// the terminal as printable UTF-8, its other bytes written as \xNN; a text
// that is already so stays as it is.
void Report(const std::string& text) {
    std::fprintf(stderr, "kelvar: %s\n", kelvar::EscapedText(text).c_str());
}

std::string DiscPath() {
    const char* named = std::getenv("KELVAR_DISC");
    return named != nullptr && *named != '\0' ? named : "/dev/cdrom";
}

// Opens the disc and looks for its primary volume descriptor; says in one
// line what it found instead.
int Check() {
    const std::string path = DiscPath();
    try {
        const auto disc = kelvar::OpenDisc(path);
        if (const auto why = kelvar::WhyNoIsoVolume(*disc)) {
            // A read error of the image names the image already.
            Report(why->starts_with(path + ": ") ? *why : path + ": " + *why);
            return StatusUsage;
        }
        return 0;
    } catch (const kelvar::DiscError& error) {
        Report(error.what());
        return StatusUsage;
    }
}

// Reads KELVAR_RATE into rate (nothing when it is unset or empty); false,
// having said so, when it is no rate.
bool ReadRateSetting(std::optional<uint64_t>& rate) {
    const char* named = std::getenv("KELVAR_RATE");
    if (named == nullptr || *named == '\0') return true;
    rate = kelvar::ParseRate(named);
    if (!rate) {
        Report(std::string("KELVAR_RATE=") + named +
               ": not a rate (bytes a second, such as 600K or 2M)");
    }
    return rate.has_value();
}

uint64_t BytesOf(std::span<const kelvar::JobLine> lines) {
    uint64_t bytes = 0;
    for (const kelvar::JobLine& line : lines)
        bytes += static_cast<uint64_t>(std::max<int64_t>(line.Count, 0));
    return bytes;
}

int RunJobFile(const std::string& path, bool quiet) {
    std::optional<uint64_t> rate;
    if (!ReadRateSetting(rate)) return StatusUsage;
    std::optional<kelvar::JobFileReader> jobs;
    // What the check of the job file learns on its way: the files the copies
    // will look up on the disc, and how much the job holds for its progress.
    kelvar::WantedExtents wanted;
    uint64_t targets = 0;
    uint64_t bytes = 0;
    try {
        jobs.emplace(path);
        // A malformed line anywhere means that no line is carried out.
        kelvar::TargetRuns runs(*jobs);
        for (kelvar::TargetRun run; runs.Next(run);) {
            ++targets;
            bytes += BytesOf(run.Lines);
            wanted.Add(run.Lines.front());
        }
        jobs->Rewind();
        if (targets == 0) return 0;
    } catch (const kelvar::JobFileError& error) {
        Report(error.what());
        return StatusUsage;
    }
    kelvar::RemoveStaleTemporaryFiles();
    std::unique_ptr<kelvar::Disc> disc;
    try {
        disc = kelvar::OpenDisc(DiscPath());
    } catch (const kelvar::DiscError& error) {
        Report(error.what());
        return StatusFailedLine;
    }
    int status = 0;
    kelvar::Progress progress = kelvar::Progress::FromEnvironment(quiet);
    kelvar::Pace pace(rate, &progress);
    progress.Plan(targets, bytes);
    const auto fail = [&](const std::string& message) {
        progress.BeforeMessage();
        Report(message);
        status = StatusFailedLine;
    };
    try {
        kelvar::RecordIndex records(*disc, std::move(wanted));
        kelvar::TargetRuns runs(*jobs);
        kelvar::WrittenTargets written;
        // Copies are named on a thread of their own while the next is written;
        // everything else waits until they are: the dump, a copy in a hidden
        // temporary file, and every message.
        kelvar::CommitQueue commits(written, fail);
        for (kelvar::TargetRun run; runs.Next(run);) {
            const std::string target = run.Lines.front().Target;
            progress.StartTarget(target, BytesOf(run.Lines));
            try {
                if (target == kelvar::DumpFileName) {
                    commits.Drain();
                    const std::string name = kelvar::TargetName(target, {});
                    written.Wrote(kelvar::RunTarget(*disc, run.Lines, name, {},
                                                    written.CheckFor(name, run), pace),
                                  run);
                } else {
                    const kelvar::RecordedFile recorded = records.Find(run.Lines);
                    std::string name = kelvar::TargetName(target, recorded);
                    // A large copy that may not be written is refused before
                    // it is read, not after: no time or disk is spent on it,
                    // and the refusal is not taken for a full disk. A look
                    // costs nothing beside such a copy.
                    if (BytesOf(run.Lines) >= LookFirstBytes) {
                        commits.Drain();
                        written.CheckNow(name, run);
                    }
                    auto file = kelvar::WriteCopy(*disc, run.Lines, name, recorded, pace);
                    if (file->Form() == kelvar::TargetFile::Waiting::Unnamed) {
                        commits.Push(std::move(file), std::move(name), std::move(run));
                    } else {
                        commits.Drain();
                        written.Wrote(file->Commit(written.CheckFor(name, run)), run);
                    }
                }
            } catch (const std::exception& error) {
                commits.Drain();
                fail(kelvar::MessageName(target) + ": " + error.what());
            }
            progress.EndTarget();
        }
        commits.Drain();
        if (commits.Failed()) status = StatusFailedLine;
    } catch (const kelvar::JobFileError& error) {
        // The file changed after it was checked.
        progress.BeforeMessage();
        Report(error.what());
        return StatusUsage;
    }
    progress.Finish();
    return status;
}

// What is wrong with the command line, and where to learn more, as GNU tools
// say it; the status for a wrong command line.
int WrongCommandLine(const std::string& what) {
    std::fprintf(stderr, "kelvar: %s\nTry 'kelvar --help'.\n", kelvar::EscapedText(what).c_str());
    return StatusUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // A file size limit then shows as EFBIG from the write, and fails the line.
    signal(SIGXFSZ, SIG_IGN);
    kelvar::RemoveTemporaryFileOnSignals();
    // Options and operands in any order, until "--"; "-" alone is an operand.
    bool check = false;
    bool quiet = false;
    bool optionsEnd = false;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (optionsEnd || argument == "-" || !argument.starts_with("-")) {
            operands.emplace_back(argument);
        } else if (argument == "--") {
            optionsEnd = true;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (argument == "--version" || argument == "-V") {
            std::puts("kelvar " ORBLIS_VERSION);
            return 0;
        } else if (argument == "--check") {
            check = true;
        } else if (argument == "--quiet" || argument == "-q") {
            quiet = true;
        } else {
            return WrongCommandLine("unknown option '" + std::string(argument) + "'");
        }
    }
    const size_t wanted = check ? 0 : 1;
    if (operands.size() > wanted) {
        return WrongCommandLine("extra argument '" + operands[wanted] + "'");
    }
    if (check) return Check();
    if (operands.empty()) return WrongCommandLine("missing JOBFILE");
    return RunJobFile(operands[0], quiet);
}
