#pragma once

// The program's files on Linux: plain files named relative to the current
// directory. Every failure throws PlatformError reading
// "cannot <create|open|write|read|close|delete> NAME: <reason>".
//
// The working directory may be shared, and anything may stand under a work
// file's name: a symbolic link to a file of the user's, a hard link, a FIFO, a
// device, a directory. A text file is written anew as a new file that takes
// the name when it is complete (replacing what stood there, never writing
// through it). A data file or a file appended to is opened only when it is a
// regular file of one link, without following a link or waiting on a FIFO or
// a device; anything else is refused, "cannot write kelvar.lst: a FIFO, not
// a regular file", and left as it was.
//
// A line is written with a single write() of its bytes and CR LF; when the
// disk fills in the middle of it, the file is cut back to where the line
// began, so a failed write never leaves half a line behind.

#include "model/Platform.h"

namespace orblis::platform {

class PosixFiles : public Files {
public:
    PosixFiles() = default;

    std::unique_ptr<DataFile> OpenDataFile(const std::string& name) override;
    // The lines go to a new file of the hidden name ".orblis-PID-N" beside
    // name, which is renamed to name on Close, or removed when the TextFile
    // goes without it.
    std::unique_ptr<TextFile> CreateTextFile(const std::string& name) override;
    // Finds the DOS end-of-text byte when the file is opened: the file is cut
    // at the first 0x1A among its last 128 bytes, where the new lines go.
    std::unique_ptr<TextFile> AppendTextFile(const std::string& name) override;
    void DeleteFile(const std::string& name) override;
};

// The text of a PlatformError for what failed on name with errno value error.
std::string FileErrorText(std::string_view what, const std::string& name, int error);

}  // namespace orblis::platform
