#pragma once

// Moving a range of the disc into a file.

#include <cstddef>
#include <cstdint>

#include "reader/edge/LineError.h"
#include "reader/edge/Pace.h"
#include "reader/images/Disc.h"

namespace kelvar {

// Writes count bytes of the disc from byte start into fd at byte at. fd is a
// file being written from the front that holds nothing from at on; afterwards
// it is at least at + count bytes long. The range must lie on the disc.
//
// Of a disc kept as plain sectors, a range (in an image with holes, a run of
// data) shorter than 1 MiB is copied by the kernel (copy_file_range) where the source and the
// target offset lie alike in a memory page; a longer one, or one at other offsets, and every range
// of another disc go through a buffer of 1 MiB, as dd bs=1M copies, a read at a time of at
// most the disc's ReadStep, each written in pieces of 256 KiB. Where a plain image has a hole,
// the file gets a hole too. The bytes move in the steps pace allows, holes included, and pace hears
// of each. A read that fails with EIO is read again sector by sector (ReadRetrying). Throws
// DiscError when the disc cannot be read, LineError for a sector that never reads, and LineError
// when fd cannot be written or the image has become shorter than the range.
void CopyRange(Disc& disc, uint64_t start, uint64_t count, int fd, uint64_t at,
               Pace& pace = FreePace());

// Writes the size bytes into fd at byte at, however many writes it takes.
// Throws LineError with the system's reason when fd cannot be written.
void WriteAllAt(int fd, const char* bytes, size_t size, uint64_t at);

// The failure of a line whose image ended before its range did.
LineError ImageEnded();

}  // namespace kelvar
