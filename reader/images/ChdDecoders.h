#pragma once

// The decoders of the libraries that a CHD's codecs are built from, each kept
// from one hunk to the next by the thread that decodes them: raw deflate
// (zlib), LZMA without a header or an end mark (liblzma; the properties lc 3,
// lp 0, pb 2 that chdman always writes with), and FLAC frames of 16-bit
// stereo at 44.1 kHz without the stream's header (libFLAC; each sample
// written as two bytes, the high one first). Each fills exactly the output it
// is given, or throws HunkDamage saying why not.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kelvar {

// Why a hunk cannot be read, as the line of a failed copy gives it after
// "CHD hunk N is damaged".
struct HunkDamage {
    std::string Why;
};

class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    void Decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize);

private:
    struct State;
    std::unique_ptr<State> state_;
};

class LzmaDecoder {
public:
    LzmaDecoder();
    ~LzmaDecoder();
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;

    void Decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize);

private:
    struct State;
    std::unique_ptr<State> state_;
};

class FlacDecoder {
public:
    FlacDecoder();
    ~FlacDecoder();
    FlacDecoder(const FlacDecoder&) = delete;
    FlacDecoder& operator=(const FlacDecoder&) = delete;

    // Decodes outSize / 4 stereo samples from frames of blockSize samples
    // at in; returns how many bytes of in the frames took.
    size_t Decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize,
                  uint32_t blockSize);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kelvar
