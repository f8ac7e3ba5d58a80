// The screen ORBLIS shows after start-up on real images: frame, help line,
// headings, header fields, the first page with its cursor bar, and the bottom
// bar, as text and as colours.

#include <gtest/gtest.h>

#include "tests/e2e/OrblisRun.h"

namespace orblis::testing {
namespace {

using StartScreenTest = OrblisRun;

class SampleImageTest : public OrblisRun, public ::testing::WithParamInterface<bool> {};

// The same screen from genisoimage's plain image and from xorriso's image with
// Joliet and Rock Ridge: ORBLIS reads the primary names only.
TEST_P(SampleImageTest, RootShowsTheFinishedScreen) {
    const FinishedScreen expected = MakeSampleDisc(GetParam() ? JolietOptions() : SampleOptions());
    ASSERT_EQ(expected.Rows.size(), 5u);
    ASSERT_EQ(expected.Rows[3].Name, "README.TXT;1");
    ASSERT_EQ(expected.FileBytes, 58023);

    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    EXPECT_TRUE(ShowsScreen(*session, expected));
    // The rows literally, as the README's picture of the screen has them.
    EXPECT_TRUE(ScreenRowsAre(
        *session,
        {
            "│ SAMPLE_VOLUME                                          │    58023Byte     2個│",
            "├─パス───────────────────────────────────────────────────┼─タグ────────────────┤",
            "│ :\\                                                     │        0Byte     0個│",
            "├──ファイル名───────────────────────────────────────サイズ────タイムスタンプ───┤",
            "│  < 自ディレクトリ >                               Directory 95-03-12 10:20:30│",
            "│  < 親ディレクトリ >                               Directory 95-03-12 10:20:30│",
            "│  DATA\\                                            Directory 95-03-12 10:20:30│",
            "│  README.TXT;1                                          1234 95-03-12 10:20:30│",
            "│  SETUP.EXE;1                                          56789 95-03-12 10:20:30│",
            "│                                                                              │",
        },
        3));
    EXPECT_TRUE(ScreenRowsAre(
        *session,
        {"╰┤                                                                   1/  1 頁 ├╯"}, 25));
}

INSTANTIATE_TEST_SUITE_P(Tools, SampleImageTest, ::testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? "XorrisoJolietRockRidge" : "Genisoimage";
                         });

TEST_F(StartScreenTest, CursorBarIsReverseGreenOnAFileAndTheRowsItLeftGetTheirColourBack) {
    FinishedScreen expected = MakeSampleDisc();
    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    for (int i = 0; i < 3; ++i) {
        session->SendKey(Key::Down);
    }
    expected.CursorRow = 4;
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
        return s.Cell(10, 4).ColourCode() == 10 && s.Cell(7, 4).ColourCode() == 3;
    })) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_TRUE(ShowsScreen(*session, expected));
}

// A root whose records fill several blocks is listed whole, 18 to a page.
TEST_F(StartScreenTest, RootOfManyFilesIsListedWholePageByPage) {
    WriteManyFiles(tree, 120);
    IsoOptions options;
    options.VolumeId = "MANY";
    MakeIso(tree, image, options);
    const std::vector<ImageEntry> root = ReadDirectory(image, "/");
    ASSERT_GT(ReadVolume(image).RootSize, 2048u);
    ASSERT_EQ(root.size(), 122u);

    FinishedScreen expected;
    expected.VolumeLabel = "MANY";
    CountFiles(root, expected);
    ASSERT_EQ(expected.FileBytes, 120 * 11);
    expected.Pages = 7;
    const auto rows = RowsOf(root);
    auto page = [&](int number) {
        expected.Page = number;
        expected.Rows.assign(rows.begin() + (number - 1) * 18,
                             rows.begin() + std::min<int>(number * 18, int(rows.size())));
    };

    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    page(1);
    EXPECT_TRUE(ShowsScreen(*session, expected));

    session->SendKey(Key::PageDown);
    page(2);
    ASSERT_TRUE(session->WaitForText(25, "  2/  7")) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_TRUE(ShowsScreen(*session, expected));

    // ">" goes to the last entry: page 7 holds entries 109 to 122.
    session->SendKeys(">");
    page(7);
    expected.CursorRow = 14;
    ASSERT_TRUE(session->WaitForText(25, "  7/  7")) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_TRUE(ShowsScreen(*session, expected));
}

}  // namespace
}  // namespace orblis::testing
