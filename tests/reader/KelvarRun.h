#pragma once

// Running the real kelvar binary in tests, and the images and job files it is
// run on.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "reader/edge/Progress.h"
#include "tests/fixtures/ExtentImages.h"

namespace kelvar::testing {

// Writes bytes as the whole of the file at path.
void WriteAll(const std::filesystem::path& path, const std::string& bytes);

// Writes bytes into path at offset, leaving the rest of the file as it is.
void WriteAt(const std::filesystem::path& path, uint64_t offset, const std::string& bytes);

// Writes size zero bytes as the whole of the file at path, every one of them on
// the disk (no hole).
void WriteZeros(const std::filesystem::path& path, uint64_t size);

// Whether the process pid holds open a file of dir that has bytes in it, with
// a name or none (a file of O_TMPFILE).
bool WritesInto(pid_t pid, const std::filesystem::path& dir);

using orblis::testing::SameSparseFiles;

// size bytes of a generator seeded with seed: the same bytes for the same seed.
std::string RandomBytes(size_t size, unsigned seed);

// The names in dir, hidden ones included.
std::set<std::string> Names(const std::filesystem::path& dir);

struct Outcome {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

struct RunOptions {
    std::optional<std::string> disc;  // KELVAR_DISC; unset without a value
    mode_t umask = 022;
    std::optional<rlim_t> fileSizeLimit;
    // As nobody, when the tests run as root, from a copy of the program in
    // scratch (which must be open to others).
    bool unprivileged = false;
    std::function<void(pid_t)> whileRunning;  // called once the program has started
    // Seconds after which the program is ended by SIGALRM (status 142), so
    // that a run that would wait for ever fails instead.
    std::optional<unsigned> timeLimit;
};

// Runs the program args[0] with args in dir and waits for it; its standard
// output and error are collected in files of scratch, outside dir.
Outcome RunProgram(const std::filesystem::path& dir, const std::vector<std::string>& args,
                   const RunOptions& options, const std::filesystem::path& scratch);

// Where one file's data lies in an ISO 9660 image.
struct Extent {
    int64_t start = -1;  // disc byte offset; -1 when there is no such file
    int64_t size = -1;
};

// Bytes of an image: count of them from offset, fewer at its end.
using ImageBytes = std::function<std::string(uint64_t offset, size_t count)>;

// The extents of a file of the image, in the order of its records, found by
// its path of ISO 9660 identifiers (without the version suffix and the dot of
// an empty extension), walking the directory records from the primary volume
// descriptor's root record. Empty when there is no such file.
std::vector<Extent> FindExtents(const ImageBytes& read, const std::string& path);

// The first extent of the file in an image held in memory.
Extent FindExtent(const std::string& image, const std::string& path);

// The bytes of the image file at path, read as they are asked for.
ImageBytes ReadImageFile(const std::filesystem::path& image);

// One job line as the browser writes it, CR LF included.
std::string JobLineText(int64_t start, int64_t count, const std::string& target);

// The reports of what came on a progress channel, line by line, the names as
// the channel gives them (escaped). A line not of the report form, or text
// that does not end in a whole line, fails the test.
std::vector<kelvar::ProgressState> ChannelReports(const std::string& text);

}  // namespace kelvar::testing
