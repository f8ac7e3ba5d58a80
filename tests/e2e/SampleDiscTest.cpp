// The sample disc that scripts/make-sample makes for the README opens as the
// README says: its Shift-JIS names shown as kanji, its directory of 40 files
// paged.

#include <gtest/gtest.h>

#include "tests/e2e/OrblisRun.h"

namespace orblis::testing {
namespace {

using SampleDiscTest = OrblisRun;

TEST_F(SampleDiscTest, TheReadmeSampleOpensAndItsDirectoriesAreListed) {
    const RunResult made = RunProgram(
        {"bash", std::string(ORBLIS_SOURCE_DIR) + "/scripts/make-sample", image.string()});
    ASSERT_EQ(made.Status, 0) << made.Err;

    FinishedScreen root;
    root.VolumeLabel = "ORBLIS_SAMPLE";
    const auto entries = ReadDirectory(image, "/");
    root.Rows = RowsOf(entries);
    CountFiles(entries, root);
    ASSERT_EQ(root.Rows.size(), 6u);
    ASSERT_EQ(root.Rows[5].Name, "資料\\");

    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    EXPECT_TRUE(ShowsScreen(*session, root));

    for (int i = 0; i < 2; ++i) {
        session->SendKey(Key::Down);
    }
    session->SendKeys(keys::Enter);
    FinishedScreen data;
    data.VolumeLabel = root.VolumeLabel;
    data.Path = ":\\DATA\\";
    const auto dataEntries = ReadDirectory(image, "DATA");
    ASSERT_EQ(dataEntries.size(), 2u + 40 + 1);
    CountFiles(dataEntries, data);
    const auto rows = RowsOf(dataEntries);
    data.Rows.assign(rows.begin(), rows.begin() + 18);
    data.Pages = 3;
    ASSERT_TRUE(session->WaitForText(5, ":\\DATA\\")) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_TRUE(ShowsScreen(*session, data));

    // The kanji directory, from the root again.
    session->SendKeys("\\");
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
        return s.Text(5, 3, 6) == ":\\  " && s.Cell(7, 4).ColourCode() == 11;
    })) << session->Dump();
    for (int i = 0; i < 5; ++i) {
        session->SendKey(Key::Down);
    }
    session->SendKeys(keys::Enter);
    FinishedScreen kanji;
    kanji.VolumeLabel = root.VolumeLabel;
    kanji.Path = ":\\資料\\";
    const auto kanjiEntries = ReadDirectory(image, "\x8e\x91\x97\xbf");
    kanji.Rows = RowsOf(kanjiEntries);
    CountFiles(kanjiEntries, kanji);
    ASSERT_EQ(kanji.Rows.size(), 4u);
    ASSERT_TRUE(session->WaitForText(5, ":\\資料\\")) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_TRUE(ShowsScreen(*session, kanji));
}

}  // namespace
}  // namespace orblis::testing
