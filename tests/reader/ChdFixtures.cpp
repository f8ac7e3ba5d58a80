/*
 * Prepares CD images for the reader's tests by running chdman as a child process, then opens the
 * result with the reader's own parsing functions. A test writes an input, passes the returned path
 * to MakeChd, and may unpack the CHD again with ExtractChd to compare. Files on disk carry the
 * data between these steps, and a failed chdman run throws.
 */
#include "tests/reader/ChdFixtures.h"

#include <stdexcept>

#include "reader/images/CdEcc.h"
#include "reader/images/ChdHeader.h"
#include "tests/fixtures/RawImages.h"
#include "tests/fixtures/TempDir.h"

namespace kelvar::testing {

namespace fs = std::filesystem;
namespace fx = orblis::testing;

std::string WithParity(std::string track) {
    // A partial sector at the end stays untouched: of 5000 bytes, the sectors at 0 and 2352 are
    // rewritten and the last 296 bytes kept.
    for (size_t at = 0; at + RawSectorBytes <= track.size(); at += RawSectorBytes) {
        WriteCdEcc(reinterpret_cast<unsigned char*>(track.data() + at));
    }
    return track;
}

fs::path WriteChdInput(const fs::path& dir, const std::string& iso, ChdInput input) {
    switch (input) {
        case ChdInput::Iso:
            fx::WriteFile(dir / "game.iso", iso);
            return dir / "game.iso";
        case ChdInput::CueMode1: {
            const fs::path cue = fx::WriteMultiFileCue(dir, iso);
            const fs::path data = dir / "game (Track 1).bin";
            // Rewritten in place at the same length, so the sheet still describes it.
            fx::WriteFile(data, WithParity(fx::ReadFile(data)));
            return cue;
        }
        case ChdInput::CueMode2:
            return fx::WriteSingleFileCue(dir, iso, fx::RawMode::Mode2Form1);
    }
    throw std::logic_error("no such input");
}

namespace {

void Chdman(const std::vector<std::string>& argv) {
    const fx::RunResult run = fx::RunProgram(argv);
    if (run.Status != 0) {
        // argv[1] is the chdman subcommand, so argv needs at least two entries.
        throw std::runtime_error(argv[1] + " failed with status " + std::to_string(run.Status) +
                                 ": " + run.Err);
    }
}

}  // namespace

void MakeChd(const fs::path& input, const fs::path& chd, const std::string& codec,
             uint32_t hunkBytes) {
    std::vector<std::string> argv{"chdman",       "createcd", "-f",        "-i",
                                  input.string(), "-o",       chd.string()};
    if (!codec.empty()) argv.insert(argv.end(), {"-c", codec});
    if (hunkBytes != 0) argv.insert(argv.end(), {"-hs", std::to_string(hunkBytes)});
    Chdman(argv);
}

fs::path ExtractChd(const fs::path& chd, const fs::path& cue) {
    const fs::path bin = fs::path(cue).replace_extension(".bin");
    Chdman(
        {"chdman", "extractcd", "-f", "-i", chd.string(), "-o", cue.string(), "-ob", bin.string()});
    return bin;
}

OpenedChd::OpenedChd(const fs::path& chd) {
    // The header comes first because both later reads need it; the file is moved away last, as
    // they still dereference it.
    auto file = std::make_unique<ImageFile>(chd.string(), chd.string());
    Header = ReadChdHeader(*file, chd.string());
    Tracks = ReadChdTracks(*file, Header, chd.string());
    Map = ReadChdMap(*file, Header, chd.string());
    Frames = std::make_unique<ChdSource>(std::move(file), Header, Map);
}

}  // namespace kelvar::testing
