#pragma once

// The CD-ROM codecs of a CHD, which a hunk of frames is compressed with: the
// 2352-byte sectors of all its frames one after the other, then the 96-byte
// subcodes of all of them, each part compressed on its own.
//
// cdlz (LZMA, then deflate for the subcode) and cdzl (deflate and deflate)
// begin with a bit for each frame, frame 0 in the lowest bit of the first
// byte, and then the length of the sectors' part in 2 bytes (3 for a hunk of
// 64 KiB or more), big-endian. A frame's bit says that its sector was a mode 1
// sector whose P and Q parity held: the writer left out its sync pattern and
// its parity, which are put back. cdfl has FLAC frames for the sectors, read
// as 16-bit stereo samples with the high byte first (as CD audio is kept in
// a CHD), which end where deflate data of the subcode begin.

#include <array>
#include <cstdint>
#include <vector>

#include "reader/images/ChdDecoders.h"
#include "reader/images/ChdHeader.h"

namespace kelvar {

// Decodes the hunks of one CHD, one at a time; one for each thread.
class HunkDecoder {
public:
    explicit HunkDecoder(const ChdHeader& header);

    // Decodes the compressed bytes of a hunk kept with the header's codec
    // slot into out, header.HunkBytes of them. Throws HunkDamage when they do
    // not give a whole hunk, or the slot names no codec that is read.
    void Decode(unsigned slot, const unsigned char* in, size_t inSize, unsigned char* out);

private:
    void DecodeSplit(uint32_t codec, const unsigned char* in, size_t inSize, unsigned char* out);
    void DecodeFlac(const unsigned char* in, size_t inSize, unsigned char* out);
    // Interleaves the sectors and subcodes of work_ into out.
    void Reassemble(unsigned char* out) const;

    std::array<uint32_t, 4> codecs_;
    uint32_t frames_;
    uint32_t hunkBytes_;
    std::vector<unsigned char> work_;  // the sectors' part, then the subcodes'
    Inflater inflater_;
    LzmaDecoder lzma_;
    FlacDecoder flac_;
};

}  // namespace kelvar
