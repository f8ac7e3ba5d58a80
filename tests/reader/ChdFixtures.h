#pragma once

// CHD images made at test time by chdman (Debian's mame-tools) from the
// sample .iso and from BIN/CUE sets of it with audio tracks, with a codec and
// a hunk size forced, and what chdman extractcd gives back for them; and the
// frames of a CHD as the reader decodes them.

#include <cstdint>
#include <filesystem>
#include <string>

#include "reader/images/ChdSource.h"
#include "reader/images/ChdTracks.h"

namespace kelvar::testing {

enum class ChdInput {
    Iso,
    // The multi-file set of RawImages.h: a MODE1/2352 data track whose
    // sectors carry their P and Q parity (which chdman checks and leaves
    // out), an audio track with its pregap in its file, one with a PREGAP in
    // none.
    CueMode1,
    // The single-file set: MODE2/2352 form 1 data, then an audio track.
    CueMode2,
};

// Writes the input into dir; returns the path chdman is given.
std::filesystem::path WriteChdInput(const std::filesystem::path& dir, const std::string& iso,
                                    ChdInput input);

// chdman createcd of input into chd, with -c codec unless it is empty and -hs
// hunkBytes unless it is 0. Throws std::runtime_error with chdman's words
// when it fails.
void MakeChd(const std::filesystem::path& input, const std::filesystem::path& chd,
             const std::string& codec = "", uint32_t hunkBytes = 0);

// chdman extractcd of chd into cue and the .bin beside it; returns the .bin.
std::filesystem::path ExtractChd(const std::filesystem::path& chd,
                                 const std::filesystem::path& cue);

// A CHD opened as the reader opens it, its parts at hand.
struct OpenedChd {
    explicit OpenedChd(const std::filesystem::path& chd);
    ChdHeader Header;
    std::vector<ChdTrack> Tracks;
    std::vector<HunkEntry> Map;
    std::unique_ptr<ChdSource> Frames;
};

// The P and Q parity of every raw sector of a data track of 2352-byte
// sectors, written over what the track had there.
std::string WithParity(std::string track);

}  // namespace kelvar::testing
