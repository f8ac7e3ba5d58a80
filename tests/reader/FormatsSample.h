#pragma once

// What the tests of the raw-sector forms share: the real .iso they start
// from, made once per test program by xorriso -as mkisofs -J -R from the
// sample tree and a 1.5 MB file (which spans several of the reader's batches
// of raw sectors), and the reading of a whole disc through the Disc
// interface.

#include <filesystem>
#include <string>

#include "reader/Disc.h"
#include "tests/fixtures/RealImages.h"
#include "tests/fixtures/TempDir.h"

namespace kelvar::testing {

struct SampleImage {
    std::filesystem::path Iso;
    std::string Bytes;
};

inline std::string Pattern(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

inline const SampleImage& Sample() {
    static orblis::testing::TempDir dir;
    static const SampleImage sample = [] {
        const auto tree = dir / "tree";
        orblis::testing::WriteSampleTree(tree);
        orblis::testing::WriteFile(tree / "BIG.DAT", Pattern(1'500'000, 11));
        orblis::testing::IsoOptions options;
        options.Tool = orblis::testing::IsoTool::Xorriso;
        options.Joliet = true;
        options.RockRidge = true;
        options.PathTableAtBlock18 = false;
        const auto iso = dir / "sample.iso";
        orblis::testing::MakeIso(tree, iso, options);
        return SampleImage{iso, orblis::testing::ReadFile(iso)};
    }();
    return sample;
}

// Whether a program of that name is on PATH.
inline bool HaveTool(const std::string& name) {
    return orblis::testing::RunShell("command -v " + name + " >/dev/null").Status == 0;
}

// The whole disc in one Read.
inline std::string ReadWhole(Disc& disc) {
    std::string bytes(static_cast<size_t>(disc.Size()), '\0');
    bytes.resize(disc.Read(0, bytes.data(), bytes.size()));
    return bytes;
}

// The whole disc in reads of step bytes from offset 0, so that most reads
// begin and end inside a block.
inline std::string ReadInSteps(Disc& disc, size_t step) {
    std::string bytes;
    std::string buffer(step, '\0');
    for (uint64_t at = 0;; at += step) {
        const size_t got = disc.Read(at, buffer.data(), step);
        bytes.append(buffer, 0, got);
        if (got < step) return bytes;
    }
}

}  // namespace kelvar::testing
