#pragma once

// A CD-ROM drive as a disc: the device opened without waiting for a disc, asked
// what it holds (DriveStatus.h) and then read in pieces that the drive
// completes quickly (DrivePieces.h), past the page cache, so that a signal ends
// the reader within a fraction of a second even on a 1x drive and a changed
// disc is never served from what the kernel kept of the one before. The
// volume descriptors of a disc of several sessions are those of its last
// session, as the kernel's ISO 9660 file system reads them: blocks 16 on are
// served from the same places after the session's start, up to the set's
// terminator; every other block is the disc's own.

#include <functional>
#include <memory>
#include <string>

#include "reader/images/Disc.h"

namespace kelvar {

// What is done while a drive is waited for (it says it is not ready): called
// every quarter of a second or so. The reader tells its progress there.
void WhileWaitingForDrive(std::function<void()> report);

// The device at path as a disc, when it is a CD-ROM drive; nothing when path
// is anything else (or cannot be opened), which is then opened as a plain
// image is. Throws DiscError "<path>: no disc in the drive" (or "the drive's
// tray is open", "an audio CD: no data track", "the drive is not ready after
// 30 s", or the system's reason) when the drive holds nothing to read.
std::unique_ptr<Disc> OpenDrive(const std::string& path);

}  // namespace kelvar
