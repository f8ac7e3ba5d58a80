#pragma once

// The files a run of the reader reads, which no target of it may replace: the
// disc image (a plain image, or the sheet or descriptor and every file it
// names), the job file, and the reader's own executable. A copy named like
// one of them ("kelvar;1" copied beside the reader, a disc file that bears the
// image's name) would otherwise take that file's name, and the image or the
// reader would be gone. Files are told apart by device and inode, so another
// name of the same file (a hard link) is kept too, while a symbolic link to one
// of them is only a link and may be replaced.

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
// name (not following a symbolic link) is one of the files kept or the
// running executable. Nothing when name may be written.
std::optional<std::string> WhyKept(const std::string& name);
// The same for the file of identity, found under the name (not following a
// symbolic link).
std::optional<std::string> WhyKept(const FileIdentity& identity);

}  // namespace kelvar
