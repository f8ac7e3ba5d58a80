#pragma once

// What the tests of the raw-sector forms share: the real .iso they start
// from, made once per test program by xorriso -as mkisofs -J -R from the
// sample tree and a 1.5 MB file (which spans several of the reader's batches
// of raw sectors), the reading of a whole disc through the Disc interface,
// and runs of the real kelvar on an image.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "reader/images/Disc.h"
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

// What a read of count bytes from offset throws; "(read)" when it does not.
inline std::string ReadError(Disc& disc, uint64_t offset, size_t count) {
    std::string buffer(count, '\0');
    try {
        disc.Read(offset, buffer.data(), count);
    } catch (const DiscError& error) {
        return error.what();
    }
    return "(read)";
}

// What one run of the real kelvar did.
struct FormOutcome {
    int Status = -1;
    std::string Err;
    std::map<std::string, std::string> Files;  // what the run left in its directory
};

// Runs kelvar with args (by default the job file job.tmp, holding job) in
// work, with KELVAR_DISC set to disc.
inline FormOutcome RunKelvarOn(const std::filesystem::path& work, const std::filesystem::path& disc,
                               const std::string& job,
                               const std::vector<std::string>& args = {"job.tmp"}) {
    std::filesystem::create_directories(work);
    orblis::testing::WriteFile(work / "job.tmp", job);
    orblis::testing::RunOptions options;
    options.WorkingDirectory = work;
    options.Environment["KELVAR_DISC"] = disc.string();
    std::vector<std::string> argv{KELVAR_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto run = orblis::testing::RunProgram(argv, options);
    FormOutcome outcome{run.Status, run.Err, {}};
    for (const auto& entry : std::filesystem::directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        if (name != "job.tmp") outcome.Files[name] = orblis::testing::ReadFile(entry.path());
    }
    return outcome;
}

}  // namespace kelvar::testing
