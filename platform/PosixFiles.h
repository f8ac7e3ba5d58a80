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
//
// The files the run makes (those written anew and the data files opened) are
// remembered, so that a way out of the run that does not pass through the
// quit sequence (a platform error) can remove them: RemoveMadeFiles.

#include <set>
#include <string>

#include "model/Platform.h"

namespace orblis::platform {

// A PlatformError about the thing that stands under Name: a file that could
// not be opened, read, appended to, replaced or deleted, or that is no file
// of its own. Whatever stands there may not be the run's own any more, so the
// removal of the run's files leaves it alone.
struct FileError : PlatformError {
    FileError(const std::string& text, std::string name)
        : PlatformError(text), Name(std::move(name)) {}
    std::string Name;
};

class PosixFiles : public Files {
public:
    PosixFiles() = default;

    std::unique_ptr<DataFile> OpenDataFile(const std::string& name) override;
    // The lines go to a new file that has no name while it is written
    // (O_TMPFILE), so that a kill in the middle leaves nothing; on Close it
    // is linked under a hidden name ".orblis-PID-N" beside name, N random,
    // and renamed to name. Where the file system makes no such files, the
    // new file has the hidden name from the start and is removed when the
    // TextFile goes without Close. A hidden name that is taken already (by a
    // file someone planted) is passed over for a fresh one, as often as it
    // takes.
    std::unique_ptr<TextFile> CreateTextFile(const std::string& name) override;
    // Finds the DOS end-of-text byte when the file is opened: the file is cut
    // at the first 0x1A among its last 128 bytes, where the new lines go.
    std::unique_ptr<TextFile> AppendTextFile(const std::string& name) override;
    void DeleteFile(const std::string& name) override;
    void DeleteFileIfPresent(const std::string& name) override;

    // Removes every file the run has made and not deleted since (the names
    // written anew and the data files opened; never a file appended to),
    // but keep, which a failure was about. Failures are passed over: this is
    // for the way out of a run that has failed already.
    void RemoveMadeFiles(const std::string& keep);

private:
    std::set<std::string> made_;
};

// The text of a PlatformError for what failed on name with errno value error.
std::string FileErrorText(std::string_view what, const std::string& name, int error);

}  // namespace orblis::platform
