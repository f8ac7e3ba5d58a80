#pragma once

// Files recorded in the zisofs form, which a Rock Ridge ZF entry marks: the
// file's data on the disc is a header (a magic number, the uncompressed size,
// the header's size in 4-byte words, log2 of the block size), a table of
// block pointers (one more than there are blocks, each the offset from the
// start of the data where a block's zlib stream begins) and the compressed
// blocks. Two equal pointers in a row stand for a block of zeros.

#include <cstdint>

#include "format/SystemUse.h"
#include "reader/edge/Pace.h"
#include "reader/images/Disc.h"

namespace kelvar {

using format::ZisofsEntry;

struct ZisofsFile {
    uint64_t Start = 0;       // disc byte of the data
    uint64_t StoredSize = 0;  // bytes of the data on the disc (the record's data length)
    ZisofsEntry Entry;        // what the ZF entry says
};

// Writes the uncompressed file into fd, which is empty, from its byte 0; a
// block of zeros is left a hole. Everything is checked against the ZF entry
// and the stored size before it is used: the magic number, the size, the
// block size (32, 64 or 128 KiB), the pointer table, the pointers (in order,
// within the data, no block longer than zlib can make of one), each block's
// stream and its length. Throws LineError "damaged zisofs data" when the data
// is not what the entry says, DiscError when the disc cannot be read, and
// LineError when fd cannot be written. The disc is read at pace, which hears
// of the bytes of the copy.
void CopyZisofs(Disc& disc, const ZisofsFile& file, int fd, Pace& pace = FreePace());

}  // namespace kelvar
