/*
 * Turns one compressed hunk back into frames of sector bytes followed by subcode bytes. Decode
 * picks a path by the codec in the slot; both paths fill work_ with all sectors and then all
 * subcodes, and Reassemble interleaves these into the output. The split path then restores sync
 * and parity on the frames that its bits mark. work_ and the library decoders are used again by
 * the next call, so one object decodes one hunk at a time.
 */
#include "reader/images/ChdCodecs.h"

#include <cstring>

#include "reader/images/CdEcc.h"

namespace kelvar {
namespace {

constexpr uint32_t Cdlz = CodecTag("cdlz");
constexpr uint32_t Cdzl = CodecTag("cdzl");
constexpr uint32_t Cdfl = CodecTag("cdfl");

constexpr unsigned char Sync[12] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

// The FLAC block size the writer chose: a quarter of the sectors' bytes (a
// sample is 4 bytes), halved down to no more than 2352.
uint32_t FlacBlockSize(uint32_t bytes) {
    // Eight frames hold 18816 sector bytes, which make 4704 samples, halved once to 2352.
    uint32_t block = bytes / 4;
    while (block > CdSectorBytes) block /= 2;
    return block;
}

}  // namespace

HunkDecoder::HunkDecoder(const ChdHeader& header)
    : codecs_(header.Codecs),
      frames_(header.FramesPerHunk()),
      hunkBytes_(header.HunkBytes),
      work_(header.HunkBytes) {}

void HunkDecoder::Decode(unsigned slot, const unsigned char* in, size_t inSize,
                         unsigned char* out) {
    const uint32_t codec = codecs_.at(slot);
    if (codec == Cdlz || codec == Cdzl) return DecodeSplit(codec, in, inSize, out);
    if (codec == Cdfl) return DecodeFlac(in, inSize, out);
    if (codec == 0)
        throw HunkDamage{"it names codec " + std::to_string(slot) +
                         ", which the header leaves empty"};
    throw HunkDamage{"its codec " + CodecName(codec) + " is not read"};
}

void HunkDecoder::DecodeSplit(uint32_t codec, const unsigned char* in, size_t inSize,
                              unsigned char* out) {
    // A hunk of 8 frames (19584 bytes) has 1 byte of bits and 2 of length, so its data begin at
    // byte 3.
    const size_t flagBytes = (frames_ + 7) / 8;
    const size_t lengthBytes = hunkBytes_ < 65536 ? 2 : 3;
    const size_t headBytes = flagBytes + lengthBytes;
    if (inSize < headBytes) throw HunkDamage{"it is cut short"};
    size_t sectorsBytes = 0;
    for (size_t i = 0; i < lengthBytes; ++i) sectorsBytes = sectorsBytes << 8 | in[flagBytes + i];
    // The check above keeps this subtraction from wrapping; what the sectors leave over is the
    // subcodes' part.
    if (sectorsBytes > inSize - headBytes) throw HunkDamage{"it is cut short"};

    const size_t sectors = size_t{frames_} * CdSectorBytes;
    const unsigned char* data = in + headBytes;
    if (codec == Cdlz) {
        lzma_.Decode(data, sectorsBytes, work_.data(), sectors);
    } else {
        inflater_.Decode(data, sectorsBytes, work_.data(), sectors);
    }
    inflater_.Decode(data + sectorsBytes, inSize - headBytes - sectorsBytes, work_.data() + sectors,
                     size_t{frames_} * CdSubcodeBytes);
    Reassemble(out);
    // This has to follow Reassemble, since the parity is worked out from the sector as it stands
    // in out. Frame 10, for one, has bit 2 of byte 1.
    for (uint32_t frame = 0; frame < frames_; ++frame) {
        if ((in[frame / 8] >> (frame % 8) & 1) == 0) continue;
        unsigned char* sector = out + size_t{frame} * CdFrameBytes;
        std::memcpy(sector, Sync, sizeof Sync);
        WriteCdEcc(sector);
    }
}

void HunkDecoder::DecodeFlac(const unsigned char* in, size_t inSize, unsigned char* out) {
    const size_t sectors = size_t{frames_} * CdSectorBytes;
    const size_t taken = flac_.Decode(in, inSize, work_.data(), sectors,
                                      FlacBlockSize(static_cast<uint32_t>(sectors)));
    // No length is stored for the FLAC part, so the subcodes are found only by what the FLAC
    // decoder says it took.
    inflater_.Decode(in + taken, inSize - taken, work_.data() + sectors,
                     size_t{frames_} * CdSubcodeBytes);
    Reassemble(out);
}

void HunkDecoder::Reassemble(unsigned char* out) const {
    const unsigned char* subcodes = work_.data() + size_t{frames_} * CdSectorBytes;
    for (uint32_t frame = 0; frame < frames_; ++frame) {
        unsigned char* to = out + size_t{frame} * CdFrameBytes;
        std::memcpy(to, work_.data() + size_t{frame} * CdSectorBytes, CdSectorBytes);
        std::memcpy(to + CdSectorBytes, subcodes + size_t{frame} * CdSubcodeBytes, CdSubcodeBytes);
    }
}

}  // namespace kelvar
