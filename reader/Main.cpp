// kelvar, the sector reader: carries out the lines of a job file against the
// disc named by KELVAR_DISC (or /dev/cdrom), or checks that the disc holds an
// ISO 9660 volume.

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

#include "format/Escaping.h"
#include "reader/disc/VolumeDescriptors.h"
#include "reader/edge/OpenInput.h"
#include "reader/edge/Pace.h"
#include "reader/edge/TargetFile.h"
#include "reader/images/Disc.h"
#include "reader/jobs/JobRun.h"

namespace {

using kelvar::StatusUsage;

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
    "the disc's author gave, and a zisofs file is decompressed. Lines in a row\n"
    "that the disc's records give as the extents of one file make one file.\n"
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
    std::fprintf(stderr, "kelvar: %s\n", format::EscapedText(text).c_str());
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

// What is wrong with the command line, and where to learn more, as GNU tools
// say it; the status for a wrong command line.
int WrongCommandLine(const std::string& what) {
    std::fprintf(stderr, "kelvar: %s\nTry 'kelvar --help'.\n", format::EscapedText(what).c_str());
    return StatusUsage;
}

}  // namespace

int main(int argc, char** argv) {
    kelvar::IgnoreFileSizeSignal();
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
    std::optional<uint64_t> rate;
    if (!ReadRateSetting(rate)) return kelvar::StatusUsage;
    return kelvar::RunJobFile({operands[0], DiscPath(), quiet, rate, Report});
}
