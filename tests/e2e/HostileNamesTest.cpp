// Names on the disc are data: whatever their bytes, they are shown as
// characters of their own width, and not one of their bytes reaches the
// terminal as a control code.

#include <gtest/gtest.h>

#include "tests/e2e/OrblisRun.h"

namespace orblis::testing {
namespace {

using HostileNamesTest = OrblisRun;

constexpr const char* Narrow = "\uFFFD";  // a byte with no character of its own
constexpr const char* Wide = "\u3013";    // a double-byte code with no character

TEST_F(HostileNamesTest, ControlBytesAndInvalidShiftJisShowAsPlaceholders) {
    FinishedScreen expected = MakeSampleDisc();
    struct Patch {
        const char* path;
        std::string bytes;
        std::string shown;
    } patches[] = {
        // A valid Shift-JIS directory name: 資料.
        {"DATA", "\x8e\x91\x97\xbf", "資料\\"},
        // Clear screen and a bell; 資; a PC-98 code of row 0x85 that CP932
        // lacks; 0xFF, which is no Shift-JIS byte; a form feed.
        {"README.TXT",
         std::string("\x1b[2J\x07\x8e\x91\x85\x40\xff\x0c"
                     "A",
                     12),
         std::string(Narrow) + "[2J" + Narrow + "資" + Wide + Narrow + Narrow + "A"},
        // A window title sequence ended by a bell, a form feed, row 0x85 again.
        {"SETUP.EXE", std::string("\x1b]0;PWN\x07\x0c\x85\x40", 11),
         std::string(Narrow) + "]0;PWN" + Narrow + Narrow + Wide},
    };
    for (const Patch& patch : patches) {
        PatchEntryName(image, patch.path, patch.bytes);
    }
    expected.Rows[2].Name = patches[0].shown;
    expected.Rows[3].Name = patches[1].shown;
    expected.Rows[4].Name = patches[2].shown;

    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    EXPECT_TRUE(ShowsScreen(*session, expected));

    // The cursor bar over each name redraws it the same way.
    for (int i = 0; i < 4; ++i) {
        session->SendKey(Key::Down);
    }
    expected.CursorRow = 5;
    ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) {
        return s.Cell(11, 4).ColourCode() == 10;
    })) << session->Dump();
    ASSERT_TRUE(session->WaitStable());
    EXPECT_TRUE(ShowsScreen(*session, expected));

    std::string why;
    EXPECT_TRUE(OnlyTerminalBytes(session->RawOutput(), &why)) << why;
    EXPECT_EQ(session->RawOutput().find("\x1b[2J\x07"), std::string::npos);
    EXPECT_EQ(session->RawOutput().find("\x1b]0;PWN"), std::string::npos);
}

}  // namespace
}  // namespace orblis::testing
