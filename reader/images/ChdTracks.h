#pragma once

// The tracks of a CD-ROM CHD, from its metadata: a chain of entries from the
// header's metadata offset, each a 4-character tag, a flags byte, a 3-byte
// length, the offset of the next entry (0 at the end) and the data. A track is
// a text entry "CHT2" (TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:1649
// PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0), or in older files "CHTR" (the
// first four fields), or one binary "CHCD" of them all (the number of tracks,
// then for each of 99 the type, subcode type, data size, subcode size, frames
// and padding frames, 32-bit numbers in the writer's byte order).
//
// The tracks lie in the CHD one after the other, in 2448-byte frames, each
// padded to a multiple of 4 frames (CHCD gives the padding). FRAMES counts
// the track's pregap where the pregap's data are kept (its PGTYPE begins with
// V); PREGAP frames that are not kept, and POSTGAP frames, lie on the disc
// but in no frame. The disc addresses are those of the sheet that chdman
// extractcd writes for the CHD: track 1's first frame after its pregap at 0,
// the tracks one after the other with their pregaps and postgaps.

#include <cstdint>
#include <string>
#include <vector>

#include "reader/edge/ImageFile.h"
#include "reader/images/ChdHeader.h"
#include "reader/images/RawTrack.h"

namespace kelvar {

struct ChdTrack {
    int Number = 0;
    std::string Type;                   // as the metadata names it: MODE1, MODE1_RAW, AUDIO...
    bool Data = false;                  // whether it holds blocks of 2048 bytes
    SectorForm Form = SectorForm::Raw;  // where a data track's blocks lie in a frame
    uint64_t Frames = 0;                // frames in the CHD, a kept pregap included
    uint64_t KeptPregap = 0;
    uint64_t FirstFrame = 0;  // the track's first frame in the CHD
    uint64_t DiscStart = 0;   // the disc address of its first frame after the pregap
};

// The tracks of the CHD, in order. Throws DiscError "<image>: <what>" when
// its metadata hold no CD-ROM tracks or damaged ones, or go round in a loop.
std::vector<ChdTrack> ReadChdTracks(const ImageSource& file, const ChdHeader& header,
                                    const std::string& image);

}  // namespace kelvar
