/*
 * Wraps zlib, liblzma and libFLAC so that a decode either fills its output exactly or throws. The
 * library state lives behind each State pointer and is started afresh by every Decode, so a
 * damaged hunk does not spoil the next one. Inflate and LZMA work straight from buffer to buffer,
 * while libFLAC pulls its input and hands over its samples through callbacks that share one State.
 * LZMA and FLAC data come without their stream header, so one is built and fed in ahead of them.
 */
#include "reader/images/ChdDecoders.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <new>

namespace kelvar {
namespace {

std::string OtherLength(uint64_t got, size_t wanted) {
    return "it decompresses to " + std::to_string(got) + " bytes, not " + std::to_string(wanted);
}

}  // namespace

struct Inflater::State {
    z_stream Stream{};
};

Inflater::Inflater() : state_(std::make_unique<State>()) {
    // Negative window bits make zlib expect raw deflate, with no zlib header and no checksum; the
    // largest window takes in every distance that deflate allows.
    if (inflateInit2(&state_->Stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
}

Inflater::~Inflater() { inflateEnd(&state_->Stream); }

void Inflater::Decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize) {
    z_stream& stream = state_->Stream;
    // The reset keeps zlib's allocations and sets total_out, which is compared below, back to
    // zero. The sizes are bounded because avail_in and avail_out are unsigned int, and the casts
    // below would cut off anything larger.
    if (inflateReset(&stream) != Z_OK || inSize > UINT_MAX || outSize > UINT_MAX) {
        throw HunkDamage{"its deflate data do not decode"};
    }
    stream.next_in = const_cast<unsigned char*>(in);
    stream.avail_in = static_cast<unsigned>(inSize);
    stream.next_out = out;
    stream.avail_out = static_cast<unsigned>(outSize);
    // Input and output are both whole, so a single call with Z_FINISH has to reach the end of the
    // stream.
    const int result = inflate(&stream, Z_FINISH);
    if (result == Z_STREAM_END && stream.total_out == outSize) return;
    if (result == Z_STREAM_END) throw HunkDamage{OtherLength(stream.total_out, outSize)};
    // A full output without the stream's end is told as too much data. Input that runs out while
    // there is still room falls through to the last throw.
    if (result == Z_BUF_ERROR && stream.avail_out == 0) {
        throw HunkDamage{"it decompresses to more than " + std::to_string(outSize) + " bytes"};
    }
    throw HunkDamage{"its deflate data do not decode"};
}

struct LzmaDecoder::State {
    lzma_stream Stream = LZMA_STREAM_INIT;
};

LzmaDecoder::LzmaDecoder() : state_(std::make_unique<State>()) {}

// lzma_end also takes a stream that has only had its initializer, so a decoder that never decoded
// is freed in the same way.
LzmaDecoder::~LzmaDecoder() { lzma_end(&state_->Stream); }

void LzmaDecoder::Decode(const unsigned char* in, size_t inSize, unsigned char* out,
                         size_t outSize) {
    lzma_stream& stream = state_->Stream;
    // The header of an .lzma file that the data would have: the properties
    // (pb * 5 + lp) * 9 + lc, a dictionary as large as the output (which is
    // all the data can reach back into), and the size of the output, which
    // ends the data without an end mark.
    std::array<uint8_t, 13> head{(2 * 5 + 0) * 9 + 3};
    // The smallest power of two from 4096 up that holds the output, stopping at 1 GiB: 18816 bytes
    // give 32768.
    uint32_t dictionary = 4096;
    while (dictionary < outSize && dictionary < (uint32_t{1} << 30)) dictionary <<= 1;
    // The header's numbers are little-endian: a dictionary of 32768 (0x8000) puts 0x80 into
    // head[2] and zeros into the three bytes around it.
    for (int i = 0; i < 4; ++i) head[1 + i] = static_cast<uint8_t>(dictionary >> (8 * i));
    for (int i = 0; i < 8; ++i) head[5 + i] = static_cast<uint8_t>(uint64_t{outSize} >> (8 * i));
    // Called again on a used stream, this starts it over with its totals at zero. UINT64_MAX sets
    // no memory limit.
    if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) throw std::bad_alloc();
    stream.next_in = head.data();
    stream.avail_in = head.size();
    stream.next_out = out;
    stream.avail_out = outSize;
    // The first call is given the 13 header bytes alone, with LZMA_RUN since more input follows.
    // Changing next_in between the calls joins header and data without copying the hunk; the
    // output pointers stay as the first call left them.
    lzma_ret result = lzma_code(&stream, LZMA_RUN);
    if (result == LZMA_OK && stream.avail_in == 0) {
        stream.next_in = in;
        stream.avail_in = inSize;
        result = lzma_code(&stream, LZMA_FINISH);
    }
    if (result == LZMA_STREAM_END && stream.total_out == outSize) return;
    if (result == LZMA_MEM_ERROR) throw std::bad_alloc();
    if (result == LZMA_BUF_ERROR) throw HunkDamage{OtherLength(stream.total_out, outSize)};
    throw HunkDamage{"its LZMA data do not decode"};
}

// What libFLAC hands back to each callback as data. Decode sets everything but Decoder anew before
// each run.
struct FlacDecoder::State {
    FLAC__StreamDecoder* Decoder = nullptr;
    // The stream as the decoder reads it: the header built for the hunk,
    // then the hunk's frames.
    std::array<unsigned char, 42> Head{};
    const unsigned char* In = nullptr;
    size_t InSize = 0;
    size_t Read = 0;  // bytes of Head and In given to the decoder
    unsigned char* Out = nullptr;
    size_t Samples = 0;  // wanted
    size_t Done = 0;
    bool Damaged = false;

    // Serves Head and In as one stream. A request across the border takes two passes of the loop:
    // with Read at 40 and 100 bytes wanted, 2 come from Head and 98 from In. When both are used
    // up, nothing is given and the end of the stream is reported.
    static FLAC__StreamDecoderReadStatus OnRead(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                size_t* bytes, void* data) {
        auto& state = *static_cast<State*>(data);
        size_t given = 0;
        while (given < *bytes && state.Read < state.Head.size() + state.InSize) {
            const bool head = state.Read < state.Head.size();
            const unsigned char* from =
                head ? state.Head.data() + state.Read : state.In + (state.Read - state.Head.size());
            const size_t left = head ? state.Head.size() - state.Read
                                     : state.InSize - (state.Read - state.Head.size());
            const size_t take = std::min(left, *bytes - given);
            std::memcpy(buffer + given, from, take);
            given += take;
            state.Read += take;
        }
        *bytes = given;
        return given == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                          : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    // libFLAC needs this for its decode position: it takes the bytes that it has buffered but not
    // yet used away from the count given here.
    static FLAC__StreamDecoderTellStatus OnTell(const FLAC__StreamDecoder*, FLAC__uint64* at,
                                                void* data) {
        *at = static_cast<State*>(data)->Read;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderWriteStatus OnWrite(const FLAC__StreamDecoder*,
                                                  const FLAC__Frame* frame,
                                                  const FLAC__int32* const channels[], void* data) {
        auto& state = *static_cast<State*>(data);
        // Each FLAC frame states its own format, so it is checked per frame; the loop below reads
        // two channels and writes 4 bytes a sample.
        if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
            state.Damaged = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // A block longer than what is still wanted is cut, so that Out is not overrun: with 100
        // samples left, a block of 2352 gives 100.
        const size_t take = std::min<size_t>(frame->header.blocksize, state.Samples - state.Done);
        unsigned char* out = state.Out + state.Done * 4;
        for (size_t i = 0; i < take; ++i) {
            for (int channel = 0; channel < 2; ++channel) {
                // The cast keeps the two's complement bits: -2 becomes 0xFFFE and is written as FF
                // FE.
                const auto sample = static_cast<uint16_t>(channels[channel][i]);
                *out++ = static_cast<unsigned char>(sample >> 8);
                *out++ = static_cast<unsigned char>(sample);
            }
        }
        state.Done += take;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    // libFLAC can go on after an error such as a bad checksum, so the flag is kept here for Decode
    // to refuse the whole hunk.
    static void OnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
        static_cast<State*>(data)->Damaged = true;
    }
};

FlacDecoder::FlacDecoder() : state_(std::make_unique<State>()) {
    state_->Decoder = FLAC__stream_decoder_new();
    if (state_->Decoder == nullptr) throw std::bad_alloc();
}

FlacDecoder::~FlacDecoder() { FLAC__stream_decoder_delete(state_->Decoder); }

size_t FlacDecoder::Decode(const unsigned char* in, size_t inSize, unsigned char* out,
                           size_t outSize, uint32_t blockSize) {
    // In the header below, 0x0AC442F0 packs 44100 << 12, the channels less one << 9 and the bits
    // less one << 4. The 20 bytes of Head that the list does not reach are zero.
    State& state = *state_;
    // "fLaC" and the one metadata block, STREAMINFO, as the last: the block
    // size as the least and the most, frame sizes unknown, 44,100 Hz, two
    // channels, 16 bits, the samples and the MD5 unknown.
    state.Head = {'f',
                  'L',
                  'a',
                  'C',
                  0x80,
                  0,
                  0,
                  0x22,
                  static_cast<unsigned char>(blockSize >> 8),
                  static_cast<unsigned char>(blockSize),
                  static_cast<unsigned char>(blockSize >> 8),
                  static_cast<unsigned char>(blockSize),
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0x0A,
                  0xC4,
                  0x42,
                  0xF0};
    state.In = in;
    state.InSize = inSize;
    state.Read = 0;
    state.Out = out;
    state.Samples = outSize / 4;
    state.Done = 0;
    state.Damaged = false;
    FLAC__StreamDecoder* decoder = state.Decoder;
    // The seek, length, end-of-file and metadata callbacks are left null, as the stream is only
    // read forward.
    if (FLAC__stream_decoder_init_stream(decoder, State::OnRead, nullptr, State::OnTell, nullptr,
                                         nullptr, State::OnWrite, nullptr, State::OnError,
                                         &state) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        throw std::bad_alloc();
    }
    bool good = FLAC__stream_decoder_process_until_end_of_metadata(decoder);
    // Stopping once the samples are there keeps the decoder from trying the subcodes' deflate data
    // as another frame.
    while (good && !state.Damaged && state.Done < state.Samples &&
           FLAC__stream_decoder_get_state(decoder) != FLAC__STREAM_DECODER_END_OF_STREAM) {
        good = FLAC__stream_decoder_process_single(decoder);
    }
    // The position has to be asked for before the finish below ends the stream. It counts from the
    // start of Head: 5042 means that 5000 bytes of in were used.
    FLAC__uint64 position = 0;
    const bool placed = FLAC__stream_decoder_get_decode_position(decoder, &position);
    const bool ended = state.Done == state.Samples;
    // Finishing comes before any of the throws below, since a decoder has to be finished before it
    // can be initialized again for the next hunk.
    FLAC__stream_decoder_finish(decoder);
    // A position inside Head is ruled out first, so the subtraction after it cannot wrap.
    if (!good || state.Damaged || !placed || position < state.Head.size() ||
        position - state.Head.size() > inSize) {
        throw HunkDamage{"its FLAC data do not decode"};
    }
    if (!ended) throw HunkDamage{OtherLength(state.Done * 4, outSize)};
    return static_cast<size_t>(position - state.Head.size());
}

}  // namespace kelvar
