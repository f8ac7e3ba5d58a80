#pragma once

// The readers of the forms a disc image is kept in besides plain sectors.
// Each opens the image at path (the sheet or descriptor, or the image file
// itself), finds its data tracks and their sessions and serves the disc as
// RawTrack.h says. Each throws DiscError with a text that begins with path
// and says what is wrong.

#include <memory>
#include <string>

#include "reader/images/Disc.h"

namespace kelvar {

// A cue sheet (.cue) and the files it names beside it.
std::unique_ptr<Disc> OpenCueSheet(const std::string& path);
// A CloneCD descriptor (.ccd) and its .img beside it.
std::unique_ptr<Disc> OpenCloneCd(const std::string& path);
// An Alcohol descriptor (.mds) and the .mdf it names beside it.
std::unique_ptr<Disc> OpenAlcohol(const std::string& path);
// A Nero image (.nrg): the sectors first, the descriptor chunks at the end.
std::unique_ptr<Disc> OpenNero(const std::string& path);
// A file of raw sectors without a sheet, beginning with the sync pattern.
std::unique_ptr<Disc> OpenRawSectors(const std::string& path);

}  // namespace kelvar
