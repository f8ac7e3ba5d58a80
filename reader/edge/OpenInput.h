#pragma once

// Opening what the reader reads: the disc, a sheet or descriptor, a file that
// a sheet names, the job file. Whoever opens a FIFO waits until a writer comes,
// and a terminal or another device may make its opener wait too, so nothing is
// opened in a way that can wait: the open does not block, and the file is
// looked at before a byte of it is read.

#include <sys/stat.h>

#include <string>

#include "posix/UniqueFd.h"

namespace kelvar {

// What a caller accepts.
enum class InputKind {
    RegularFile,        // a sheet, a descriptor, a file a sheet names
    FileOrBlockDevice,  // the disc, the job file
};

struct OpenedInput {
    posix::UniqueFd
        Fd;  // open for reading and close-on-exec, its reads blocking; none when refused
    struct stat Status {};  // the open file's, when Fd is open
    std::string Reason;     // why not, when Fd is none
};

// Whether path (following symbolic links) is a regular file.
bool IsRegularFile(const std::string& path);

// Reads up to count bytes of the file open on fd at offset into buffer with
// one read, retried when a signal interrupts it. Returns the bytes read, or
// -1 with errno set.
long ReadOnce(int fd, uint64_t offset, char* buffer, size_t count);

// Ignores SIGXFSZ: a file size limit then shows as EFBIG from the write, and
// fails the line, instead of ending the run.
void IgnoreFileSizeSignal();

// Opens path for reading when it is a file of the kind accepted. The Reason of
// a refusal is the system's text ("No such file or directory", "Is a
// directory") or says what the file is instead ("a FIFO, not a regular file").
// A block device is opened again in the usual way once it is known to be one,
// so that a drive still says there is no disc in it.
OpenedInput OpenInput(const std::string& path, InputKind kind);

}  // namespace kelvar
