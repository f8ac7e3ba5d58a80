// A CHD of the sample disc, made by chdman from its .iso with each CD codec:
// orblis browses it and copies from it as from the .iso, screen for screen
// and byte for byte, through the real kelvar.

#include <gtest/gtest.h>

#include "tests/e2e/BrowsingDisc.h"
#include "tests/e2e/OrblisRun.h"

namespace orblis::testing {
namespace {

class ChdDiscTest : public OrblisRun, public ::testing::WithParamInterface<const char*> {
protected:
    // The screen of the .iso's directory at path, shown as shownPath.
    FinishedScreen DirectoryScreen(const std::filesystem::path& iso, const std::string& path,
                                   const std::string& shownPath) {
        FinishedScreen screen;
        screen.VolumeLabel = "SAMPLE_VOLUME";
        screen.Path = shownPath;
        const auto entries = ReadDirectory(iso, path);
        screen.Rows = RowsOf(entries);
        CountFiles(entries, screen);
        return screen;
    }
};

TEST_P(ChdDiscTest, BrowsesAndCopiesAsFromTheIso) {
    if (RunShell("command -v chdman >/dev/null").Status != 0) GTEST_SKIP() << "no chdman";
    const FinishedScreen root = MakeSampleDisc();
    const std::filesystem::path iso = image;
    image = dir / "game.chd";
    const RunResult made = RunProgram(
        {"chdman", "createcd", "-c", GetParam(), "-i", iso.string(), "-o", image.string()});
    ASSERT_EQ(made.Status, 0) << made.Err;

    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    EXPECT_TRUE(ShowsScreen(*session, root));

    // Into DATA, whose files Home tags and C copies.
    session->SendKey(Key::Down);
    session->SendKey(Key::Down);
    session->SendKeys(keys::Enter);
    FinishedScreen data = DirectoryScreen(iso, "DATA", ":\\DATA\\");
    ASSERT_TRUE(WaitShows(*session, data));
    session->SendKey(Key::Home);
    session->SendKeys("c");
    const auto copied = [&](const ScreenSession& s) {
        for (const char* name : {"TRACK01.DAT", "TRACK02.DAT", "TRACK03.DAT"}) {
            if (!std::filesystem::exists(work / name)) return false;
        }
        return s.Cell(1, 47).ColourCode() == 15;
    };
    ASSERT_TRUE(session->WaitFor(copied)) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    for (const char* name : {"TRACK01.DAT", "TRACK02.DAT", "TRACK03.DAT"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(work / name), ReadFile(tree / "DATA" / name));
    }
    EXPECT_EQ(session->Row(25).find("kelvar:"), std::string::npos) << session->Dump();

    // Back to the root, and the file under the cursor.
    session->SendKeys(keys::Backspace);
    ASSERT_TRUE(WaitShows(*session, root));
    for (int i = 0; i < 4; ++i) session->SendKey(Key::Down);
    session->SendKeys("c");
    ASSERT_TRUE(session->WaitFor([&](const ScreenSession&) {
        return std::filesystem::exists(work / "SETUP.EXE");
    })) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_EQ(ReadFile(work / "SETUP.EXE"), ReadFile(tree / "SETUP.EXE"));
    session->SendKeys("q");
    ASSERT_TRUE(session->WaitExit().has_value());
}

INSTANTIATE_TEST_SUITE_P(Codecs, ChdDiscTest, ::testing::Values("cdlz", "cdzl", "cdfl", "none"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace orblis::testing
