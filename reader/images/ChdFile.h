#pragma once

// A CHD of a CD-ROM (MAME's "compressed hunks of data", version 5) as a
// disc: the header, the hunk map and the track metadata are read when it is
// opened, and the frames of its data tracks are served as any raw image's
// (RawTrack.h), the hunks decoded as reads reach them (ChdSource.h). A CHD
// keeps no sessions, so the disc is its first data track alone, found past
// the tracks, pregaps and padding before it, as the reader serves the sheet
// that chdman extractcd writes for it.

#include <memory>
#include <string>
#include <string_view>

#include "reader/edge/ImageFile.h"
#include "reader/images/Disc.h"

namespace kelvar {

// Whether bytes begin with the tag of a CHD.
bool StartsWithChdTag(std::string_view bytes);

// The CHD at path. Throws DiscError "<path>: <what>" when it is no CHD that
// is read (another version, one that needs its parent, a codec of newer
// writers, no CD-ROM tracks) or its header, map or metadata are damaged.
std::unique_ptr<Disc> OpenChd(const std::string& path);

// The CHD held by file, messages naming it image.
std::unique_ptr<Disc> OpenChd(std::unique_ptr<ImageSource> file, const std::string& image);

}  // namespace kelvar
