#pragma once

// Reading a disc that has damaged sectors. A drive that cannot read a sector
// fails the whole read it was asked for with EIO, often after retrying on its
// own for seconds; the readable sectors around the bad one are still worth
// having, and the user wants to know which sector it was.

#include <cstddef>
#include <cstdint>

#include "reader/images/Disc.h"

namespace kelvar {

// How often one sector is read before it counts as unreadable.
inline constexpr int SectorAttempts = 3;

// Reads as disc.Read does. A read that fails with EIO is read again in
// smaller pieces (a sixteenth of the size at each step, on sector
// boundaries), down to single sectors, and a sector that fails alone is read
// up to SectorAttempts times. Throws LineError "cannot read sector N:
// Input/output error" for the first sector (N counted in 2048-byte blocks
// from the start of the disc) that never reads, and any other DiscError as
// disc.Read throws it.
size_t ReadRetrying(Disc& disc, uint64_t offset, char* buffer, size_t count);

}  // namespace kelvar
