// A Video CD from ffmpeg and vcdimager, as a user meets it: orblis on its
// BIN/CUE lists MPEGAV\AVSEQ01.DAT;1 with its record's size, C there makes
// the RIFF CDXA file of the image's sectors of the file, O lists it, and the
// list replayed later by kelvar alone makes the same file again.

#include <gtest/gtest.h>

#include "tests/e2e/OrblisRun.h"
#include "tests/fixtures/VideoCds.h"

namespace orblis::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t Block = 2048;

std::string Le32(uint64_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(value >> shift);
    return bytes;
}

// The row of the page shown whose name column begins with name; 0 when none.
int RowOf(const ScreenSession& session, const std::string& name) {
    for (int row = 7; row <= 24; ++row) {
        if (session.Text(row, 4, 3 + static_cast<int>(name.size())) == name) return row;
    }
    return 0;
}

// Whether the cursor bar stands on row.
bool BarOn(const ScreenSession& session, int row) {
    return session.Cell(row, 4).Reverse || session.Cell(row, 4).ColourCode() >= 8;
}

// Presses key on the last row of the listing, row, then Up and Down, and
// waits for the bar to come back to row: keys are acted on once the reader
// has ended.
::testing::AssertionResult PressAndWait(ScreenSession& session, const char* key, int row) {
    session.SendKeys(key);
    session.SendKey(Key::Up);
    if (!session.WaitFor([&](const ScreenSession& s) { return BarOn(s, row - 1); })) {
        return ::testing::AssertionFailure() << "no bar above row " << row << "\n"
                                             << session.Dump();
    }
    session.SendKey(Key::Down);
    if (!session.WaitFor([&](const ScreenSession& s) { return BarOn(s, row); })) {
        return ::testing::AssertionFailure() << "no bar on row " << row << "\n" << session.Dump();
    }
    return ::testing::AssertionSuccess();
}

using VideoCdTest = OrblisRun;

TEST_F(VideoCdTest, CInMpegavMakesTheCdxaFileAndTheListReplaysIt) {
    const std::string missing = MissingVideoCdTools();
    if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
    const VideoCd& disc = MadeVideoCd(VideoCdKind::Vcd2);
    image = disc.Cue;

    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    const int directory = RowOf(*session, "MPEGAV\\");
    ASSERT_GT(directory, 0) << session->Dump();
    for (int row = 7; row < directory; ++row) session->SendKey(Key::Down);
    session->SendKeys(keys::Enter);
    ASSERT_TRUE(session->WaitForText(5, ":\\MPEGAV\\")) << session->Dump();
    ASSERT_TRUE(session->WaitForTextAnywhere("AVSEQ01.DAT;1")) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    const int file = RowOf(*session, "AVSEQ01.DAT;1");
    ASSERT_GT(file, 0) << session->Dump();
    // The record's size, as the disc records it: 2048 bytes a sector.
    const uint64_t size = std::stoull(session->Text(file, 53, 62));
    EXPECT_EQ(size % Block, 0u);
    for (int row = 7; row < file; ++row) session->SendKey(Key::Down);
    ASSERT_TRUE(session->WaitFor([&](const ScreenSession& s) { return BarOn(s, file); }));

    ASSERT_TRUE(PressAndWait(*session, "c", file));
    ASSERT_TRUE(PressAndWait(*session, "o", file));
    EXPECT_EQ(session->Row(25).find("kelvar:"), std::string::npos) << session->Dump();
    session->SendKeys("q");
    ASSERT_TRUE(session->WaitExit().has_value());

    const uint64_t first = disc.Tracks.at(1).Start;
    EXPECT_EQ(ReadFile(work / "kelvar.lst"), " 1   " + std::to_string(first * Block) + "   " +
                                                 std::to_string(size) + "  AVSEQ01.DAT;1\r\n");
    const std::string data =
        ReadFile(disc.Bin).substr(first * RawSectorSize, size / Block * RawSectorSize);
    const std::string cdxa = "RIFF" + Le32(36 + data.size()) + "CDXAfmt " + Le32(16) +
                             std::string("\0\0\0\0\x15\x55XA\x01", 9) + std::string(7, '\0') +
                             "data" + Le32(data.size()) + data;
    EXPECT_TRUE(ReadFile(work / "AVSEQ01.DAT") == cdxa) << "the copy is not the CDXA file";

    const fs::path later = dir.MakeDir("later");
    fs::copy_file(work / "kelvar.lst", later / "kelvar.lst");
    RunOptions options;
    options.WorkingDirectory = later;
    options.Environment["KELVAR_DISC"] = disc.Cue.string();
    const RunResult replayed = RunProgram({KELVAR_BINARY, "kelvar.lst"}, options);
    EXPECT_EQ(replayed.Status, 0) << replayed.Err;
    EXPECT_TRUE(ReadFile(later / "AVSEQ01.DAT") == cdxa) << "the replay is not the CDXA file";
}

}  // namespace
}  // namespace orblis::testing
