#pragma once

// A target written atomically: the bytes go into a temporary file beside the
// target, which takes the target's name only when it is complete. Until then an
// existing file of that name stays as it was, and whatever goes wrong, no
// partial file is left behind under the target's name.

#include <string>

namespace kelvar {

class TargetFile {
public:
    // Creates the temporary file ".kelvar-PID-N", a hidden name of its own in
    // the directory of name (the current directory for a name without "/"),
    // opened exclusively with the mode of a new file (0666 less the umask).
    // With durable set, Commit waits until the bytes are on the disk before a
    // rename that replaces an existing file, so that a power cut can never
    // leave the old file emptied; a new file is renamed at once, as cp writes
    // one. Throws LineError.
    TargetFile(std::string name, bool durable);
    // Removes the temporary file unless Commit has renamed it.
    ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    // Where the bytes are written.
    int Fd() const { return fd_; }

    // Closes the file and renames it over name. The rename replaces whatever
    // name was (a file, a symbolic link as such, never the file it points to).
    // Throws LineError; the temporary file is removed then.
    void Commit();

private:
    void Discard();

    std::string name_;
    std::string temporary_;
    bool durable_;
    int fd_ = -1;
};

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporary file being
// written before they end the process as they would have.
void RemoveTemporaryFileOnSignals();

// Removes the temporary files that a reader killed outright (SIGKILL, a power
// cut) left in the current directory: those whose process no longer runs.
void RemoveStaleTemporaryFiles();

}  // namespace kelvar
