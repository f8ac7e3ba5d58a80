#pragma once

// Files recorded in mode 2 form 2 sectors (the video and sound of Video CDs,
// CD-i and the XA discs of games), copied as a drive gives them. A form 2
// sector holds 2324 bytes of data without error correction, no 2048-byte
// block, so such a file has no form of 2048-byte blocks (its record's size
// counts 2048 bytes a sector all the same): a drive presents it as a RIFF
// file of type CDXA, which MPEG players read, made of the file's whole
// 2352-byte sectors, form 1 sectors interleaved with the form 2 ones in their
// place:
//
//   "RIFF", the bytes that follow (36 + the data's), "CDXA",
//   "fmt ", 16, the file's XA attributes (XaAttributeBytes),
//   "data", the data's bytes, the sectors one after the other.

#include <cstdint>
#include <optional>
#include <span>

#include "format/XaAttributes.h"
#include "reader/disc/RecordIndex.h"
#include "reader/edge/Pace.h"
#include "reader/images/Disc.h"

namespace kelvar {

inline constexpr uint64_t CdxaHeaderBytes = 44;

// Disc bytes that a copy reads: Count of them from Start.
struct DiscRange {
    uint64_t Start = 0;
    uint64_t Count = 0;
};

// Whether the record marks the file as one of form 2 sectors, in full or
// interleaved with form 1 ones: it is copied as CDXA whatever its sectors
// say.
bool MarkedForm2(const RecordedFile& recorded);

// Whether every range begins at a whole block, as the extents of a file do:
// only such ranges are copied as CDXA.
bool WholeSectors(std::span<const DiscRange> ranges);

// Writes the CDXA file of the sectors of ranges (each from its Start, a
// whole block, for its Count rounded up to whole blocks; they lie on the
// disc) into fd, which is empty, from its byte 0. The fmt chunk holds xa;
// without it, ids 0 and the attributes of form 2, and of interleaving too
// when a form 1 sector is among the file's, and the file number of its
// first form 2 sector. The disc is read at pace, which hears of the file's
// bytes as its ranges count them. Throws LineError "form 2 data not in the
// image: ..." where the image keeps less than the whole sectors (a plain
// image), DiscError where it cannot be read, and LineError when fd cannot
// be written or the data would pass the 4 GiB of a RIFF file.
void CopyCdxa(Disc& disc, std::span<const DiscRange> ranges,
              const std::optional<format::XaAttributes>& xa, int fd, Pace& pace = FreePace());

}  // namespace kelvar
