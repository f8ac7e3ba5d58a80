#pragma once

// The files a run of the reader must never replace: the disc image (a plain
// image, or the sheet or descriptor and every file it names), the job file,
// both programs (the reader's own executable, orblis beside it and the
// program that started the reader), and the work files of the directory the
// copies go to (orblis's job file and the list file kelvar.lst). A copy named
// like one of them ("kelvar;1" copied beside the reader, a disc file that
// bears the image's name, "KELVAR.LST;1") would otherwise take that file's
// name, and the image, a program or the user's list would be gone.
//
// Files are told apart by device and inode, so another name of the same file
// (a hard link) is kept too; and by inode number, size and times to the
// nanosecond, so that the same file seen through a second view of its
// directory (a FUSE bind mount such as bindfs, whose device differs) is kept
// as well. A symbolic link to one of them is only a link and may be replaced.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "reader/edge/TargetFile.h"

namespace kelvar {

// Notes the open file of status as one the run reads; what says what it is,
// for a refusal ("the disc image").
void KeepFile(const struct stat& status, std::string_view what);

// Why no file may be written under name: "would replace the job file", when
// name (not following a symbolic link) is one of the files kept. Nothing when
// name may be written.
std::optional<std::string> WhyKept(const std::string& name);
// The same for the file of status, found under the name (not following a
// symbolic link).
std::optional<std::string> WhyKept(const FileStatus& status);

}  // namespace kelvar
