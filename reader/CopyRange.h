#pragma once

// Moving a range of the disc into a file.

#include <cstdint>

#include "reader/Disc.h"

namespace kelvar {

// Writes count bytes of the disc from byte start to fd, at its current offset.
// The range must lie on the disc. A disc kept as plain sectors is copied by the
// kernel (copy_file_range) where it can; otherwise, and for every other disc,
// the bytes go through a buffer of 1 MiB. Throws DiscError when the disc cannot
// be read and LineError when fd cannot be written or the image has become
// shorter than the range.
void CopyRange(Disc& disc, uint64_t start, uint64_t count, int fd);

}  // namespace kelvar
