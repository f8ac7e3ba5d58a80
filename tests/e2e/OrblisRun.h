#pragma once

// A test fixture that runs the real orblis (and through it the real kelvar)
// on a disc image made for the test, in a scratch working directory where
// the work files, copies and file lists land.
//
//   WriteSampleTree(tree);
//   MakeIso(tree, image, options);
//   auto session = StartOrblis();
//   ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();

#include <memory>

#include "tests/e2e/FinishedScreen.h"
#include "tests/e2e/ScreenSession.h"
#include "tests/fixtures/RealImages.h"
#include "tests/fixtures/TempDir.h"

namespace orblis::testing {

class OrblisRun : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path tree = dir.MakeDir("tree");
    std::filesystem::path work = dir.MakeDir("work");
    std::filesystem::path image = dir / "disc.iso";

    // orblis IMAGE in work, in a terminal of rows x cols, SHELL=/bin/sh.
    std::unique_ptr<ScreenSession> StartOrblis(int rows = 25, int cols = 80,
                                               const std::map<std::string, std::string>& env = {});
    // The sample tree as an image (by default genisoimage's, level 1 with
    // Rock Ridge, the fixed stamps, volume SAMPLE_VOLUME), and the screen it
    // should give after start-up, built from the image's own records.
    FinishedScreen MakeSampleDisc(const IsoOptions& options = SampleOptions());

    static IsoOptions SampleOptions();
    // xorriso with Joliet and Rock Ridge; the primary names are level 1.
    static IsoOptions JolietOptions();
};

// True when text is valid UTF-8 holding no C0 control byte other than ESC,
// CR, LF and BS, and no DEL: what a terminal program may send for itself.
bool OnlyTerminalBytes(const std::string& text, std::string* why = nullptr);

}  // namespace orblis::testing
