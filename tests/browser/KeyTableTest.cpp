#include <gtest/gtest.h>

#include <algorithm>

#include "browser/Cursor.h"
#include "browser/KeyTable.h"
#include "browser/MainLoop.h"
#include "browser/Tagging.h"
#include "catalogue/Navigation.h"
#include "commands/Copy.h"
#include "commands/FileList.h"
#include "commands/Quit.h"
#include "commands/Shell.h"
#include "tests/browser/TestProgram.h"
#include "tests/fixtures/ScreenText.h"

namespace orblis::testing {
namespace {

using namespace std::string_literals;

struct KeyCase {
    Bytes Key;
    KeyHandler Expected;  // nullptr: the key does nothing
};

const KeyCase KeyCases[] = {
    {"\x0D"s, ReturnKey},
    {"c"s, CopyFiles},
    {"C"s, CopyFiles},
    {"\xBF"s, CopyFiles},
    {"q"s, QuitNow},
    {"Q"s, QuitNow},
    {"\xC0"s, QuitNow},
    {"\x1B"s, ConfirmQuit},
    {"\x08"s, BsKey},
    {"\x09"s, ToggleTag},
    {" "s, ToggleTagAndAdvance},
    {"\x03"s, NextPage},
    {"\x12"s, PreviousPage},
    {"\x1A"s, InvertTags},
    {"\\"s, GoToRoot},
    {"|"s, GoToRoot},
    {"\xB0"s, GoToRoot},
    {"\xC8"s, PageTop},
    {","s, TopOrFirstEntry},
    {"-"s, TopOrFirstEntry},
    {"\xCE"s, TopOrFirstEntry},
    {"\xD9"s, PageBottom},
    {";"s, PageBottom},
    {"+"s, BottomOrLastEntry},
    {"."s, BottomOrLastEntry},
    {"\xDA"s, BottomOrLastEntry},
    {"<"s, FirstEntry},
    {"\xA4"s, FirstEntry},
    {"="s, FirstEntryIfShifted},
    {">"s, LastEntry},
    {"\xA1"s, LastEntry},
    {"o"s, WriteFileList},
    {"O"s, WriteFileList},
    {"\xD7"s, WriteFileList},
    {"\0\x4D"s, NextPage},
    {"\0\x51"s, NextPage},
    {"\0\x4B"s, PreviousPage},
    {"\0\x49"s, PreviousPage},
    {"\0\x47"s, HomeKey},
    {"\0\x3D"s, CommandShell},
    {"\0\x48"s, CursorUp},
    {"\0\x50"s, CursorDown},
    // Keys in no binding.
    {""s, nullptr},
    {"a"s, nullptr},
    {"y"s, nullptr},
    {"\0"s, nullptr},
    {"\x7F"s, nullptr},
    {"\xDD"s, nullptr},
    {"\0\x3B"s, nullptr},  // function key 1
    {"\0\x3C"s, nullptr},  // function key 2
    {"\0\x3E"s, nullptr},  // function key 4
    {"\0\x44"s, nullptr},  // function key 10
    {"\0\x56"s, nullptr},  // SHIFT with function key 3
    {"\0\x52"s, nullptr},  // insert
    {"\0\x53"s, nullptr},  // delete
    {"\0\x0D"s, nullptr},  // a code byte that is a single-byte key
    {"\0q"s, nullptr},
    {"\x82\x51"s, nullptr},  // double-byte characters whose trail bytes are keys
    {"\x81\x4D"s, nullptr},
    {"\x88\x9F"s, nullptr},
    {"\0\x51\x51"s, nullptr},
};

TEST(KeyTable, EveryKeyTextSelectsItsHandler) {
    for (const KeyCase& c : KeyCases) {
        const KeyBinding* binding = FindKeyBinding(c.Key);
        SCOPED_TRACE(::testing::PrintToString(c.Key));
        if (c.Expected == nullptr) {
            EXPECT_EQ(binding, nullptr);
        } else {
            ASSERT_NE(binding, nullptr);
            EXPECT_EQ(binding->Handler, c.Expected);
        }
    }
}

TEST(KeyTable, OnlyQuitShellAndTheDirectoryMovesWorkWithoutAnEntry) {
    std::vector<KeyHandler> withoutEntry;
    for (auto table : {SingleByteKeys(), ExtendedKeys()}) {
        for (const KeyBinding& binding : table) {
            if (!binding.NeedsEntry) withoutEntry.push_back(binding.Handler);
        }
    }
    EXPECT_EQ(withoutEntry,
              (std::vector<KeyHandler>{QuitNow, ConfirmQuit, BsKey, GoToRoot, CommandShell}));
}

// The help lists every binding a terminal can send: only one whose bytes are
// all katakana of kana mode (0xA1 to 0xDF) may leave its keys unnamed.
TEST(KeyTable, TheHelpNamesEveryBindingThatATerminalSends) {
    const std::vector<KeyHelpLine> lines = KeyHelpLines();
    for (auto table : {SingleByteKeys(), ExtendedKeys()}) {
        for (const KeyBinding& binding : table) {
            SCOPED_TRACE(::testing::PrintToString(binding.KeyBytes));
            const bool katakana =
                std::all_of(binding.KeyBytes.begin(), binding.KeyBytes.end(), [](char byte) {
                    return (unsigned char)byte >= 0xA1 && (unsigned char)byte <= 0xDF;
                });
            if (katakana) continue;
            EXPECT_NE(binding.Keys, "");
            const auto line = std::find_if(lines.begin(), lines.end(), [&](const KeyHelpLine& l) {
                return l.Does == binding.Does;
            });
            ASSERT_NE(line, lines.end());
            EXPECT_NE(line->Keys.find(binding.Keys), std::string::npos) << line->Keys;
        }
    }
}

// The keys whose code byte is also a single-byte key act by their table.
TEST(HandleKey, RollUpPagesWhereQQuitsAndFunctionKey3IsNotEquals) {
    TestProgram t;
    t.Load(MakeDirectory(40));
    HandleKey(t.P, "\0Q"s);
    EXPECT_EQ(t.P.State.CurrentPage, 2);
    EXPECT_TRUE(t.Files.Exists("orblis$.tmp")) << "roll up quit";

    HandleKey(t.P, "=");
    EXPECT_EQ(t.P.State.CurrentPage, 2);
    EXPECT_EQ(t.Reader.InteractiveRuns(), 0);
    t.Keys.SetShiftHeld(true);
    HandleKey(t.P, "=");
    EXPECT_EQ(t.P.State.CurrentPage, 1);

    HandleKey(t.P, "\0="s);
    EXPECT_EQ(t.Reader.InteractiveRuns(), 1);

    EXPECT_THROW(HandleKey(t.P, "Q"), ProgramEnd);
    EXPECT_FALSE(t.Files.Exists("orblis$.tmp"));
}

TEST(HandleKey, KeysInNoBindingChangeNothing) {
    TestProgram t;
    t.Load(MakeDirectory(40));
    t.PlaceCursor(22);
    const Console before = t.P.Screen;
    const ViewState view = View(t.P);
    for (const KeyCase& c : KeyCases) {
        if (c.Expected != nullptr) continue;
        SCOPED_TRACE(::testing::PrintToString(c.Key));
        HandleKey(t.P, c.Key);
        EXPECT_TRUE(SameCells(before, t.P.Screen));
        EXPECT_EQ(View(t.P), view);
    }
    EXPECT_TRUE(t.Files.Log().empty());
    EXPECT_EQ(t.Reader.Runs(), 0);
    EXPECT_EQ(t.Reader.InteractiveRuns(), 0);
}

TEST(HandleKey, KanaBytesAndBothLetterCasesActAlike) {
    for (Bytes key : {"o"s, "O"s, "\xD7"s}) {
        TestProgram t;
        t.Load(MakeDirectory(5));
        t.PlaceCursor(4);
        HandleKey(t.P, key);
        EXPECT_EQ(t.Files.Content("kelvar.lst"), " 1   2056192   400  F0004.TXT;1\r\n");
    }
    for (Bytes key : {"c"s, "C"s, "\xBF"s}) {
        TestProgram t;
        t.Load(MakeDirectory(5));
        t.PlaceCursor(5);
        HandleKey(t.P, key);
        EXPECT_EQ(t.Files.Content("orblis$.tmp"), " 1   2058240   500  F0005.TXT;1\r\n");
    }
}

// A listing that a failed or damaged dump left empty: the rows of the table
// still hold the directory shown before, and no key may show or use them.
TEST(HandleKey, EmptyListingIgnoresEveryKeyThatNeedsAnEntry) {
    TestProgram t;
    t.Load(MakeDirectory(40));
    t.P.Table[5].EntryFlags = 1;  // a tag left over from the earlier directory
    BrowserState& s = t.P.State;
    s.EntryCount = 0;
    s.FileCount = 0;
    s.FileBytes = 0;
    s.PageCount = 0;
    t.Redraw();
    t.Files.ClearLog();
    const Console before = t.P.Screen;
    const ViewState view = View(t.P);

    for (bool shift : {false, true}) {
        for (auto table : {SingleByteKeys(), ExtendedKeys()}) {
            for (const KeyBinding& binding : table) {
                if (!binding.NeedsEntry) continue;
                for (char byte : binding.KeyBytes) {
                    const Bytes key =
                        table.data() == ExtendedKeys().data() ? Bytes{'\0', byte} : Bytes{byte};
                    SCOPED_TRACE(::testing::PrintToString(key));
                    t.Keys.SetShiftHeld(shift);
                    HandleKey(t.P, key);
                    EXPECT_TRUE(SameCells(before, t.P.Screen));
                    EXPECT_EQ(View(t.P), view);
                    EXPECT_EQ(s.PageCount, 0);
                }
            }
        }
    }
    EXPECT_TRUE(t.Files.Log().empty());
    EXPECT_EQ(t.Reader.Runs(), 0);
    EXPECT_EQ(t.P.Table[5].EntryFlags, 1);
}

TEST(HandleKey, EmptyListingStillTakesBsAndTheYenKey) {
    TestProgram t;
    t.P.State.CurrentPath = ":\\SUB\\";
    t.Load({});
    const Console before = t.P.Screen;
    // No parent entry to go up by: only the BS item is shown busy.
    HandleKey(t.P, "\x08");
    EXPECT_EQ(ChangedRows(before, t.P.Screen), std::set<int>{1});
    EXPECT_EQ(ColourRow(t.P.Screen, 1).substr(25, 19), std::string(19, 'E'));
    EXPECT_EQ(t.Reader.Runs(), 0);

    HandleKey(t.P, "\\");
    // The root is read again: the volume descriptor and the root directory.
    EXPECT_EQ(t.Reader.Runs(), 2);
    EXPECT_EQ(t.P.State.CurrentPath, ":\\");
}

TEST(MainLoop, HandlesKeysInTurnUntilAForcedStop) {
    TestProgram t;
    t.Load(MakeDirectory(40));
    for (Bytes key : {"\0\x50"s, "\0\x50"s, "\0\x50"s, "\x09"s, "x"s, "\x82\xA0"s})
        t.Keys.Push(key);
    // The fake raises a forced stop once its keys have run out.
    EXPECT_THROW(MainLoop(t.P), ProgramEnd);
    EXPECT_EQ(t.Keys.KeysRead(), 6);
    EXPECT_EQ(t.P.State.CursorIndex, 4);
    EXPECT_EQ(t.P.State.TaggedCount, 1);
    EXPECT_EQ(RowText(t.P.Screen, 1), "ORBLIS Ver1.00");
    EXPECT_EQ(RowText(t.P.Screen, 2), "強制終了しました。");
}

}  // namespace
}  // namespace orblis::testing
