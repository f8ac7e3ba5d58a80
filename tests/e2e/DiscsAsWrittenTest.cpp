// Discs as their authors wrote them, through the real orblis and kelvar with
// long names on: images that genisoimage, xorriso and bsdtar make of a tree
// of long, mixed-case, Japanese and accented names, listed, copied with C and
// listed with O, and the list replayed later by kelvar alone. Every copy is
// compared with the file put in: its name, its bytes and its modification
// time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "tests/e2e/OrblisRun.h"

namespace orblis::testing {
namespace {

namespace fs = std::filesystem;

// 2001-02-03 04:05:06 UTC; file n of a tree is stamped n hours later.
constexpr time_t FirstStamp = 981173106;

struct TreeFile {
    std::string Path;   // in the tree, "/" between directories
    std::string Bytes;  // its content
    std::string Shown;  // its name as the root's listing shows it; "" when not in the root
};

struct ImageCase {
    const char* Title;
    // Run by the shell in the test's directory, with the tree in "tree";
    // makes "disc.iso".
    const char* Command;
    std::vector<TreeFile> Files;
    // Directories of the root as shown, with their "\".
    std::vector<std::string> Directories;
};

const std::string LongName = std::string(150, 'L') + ".txt";

std::vector<TreeFile> CommonFiles() {
    return {
        {"915resolution.mod", "mod", "915resolution.mod"},
        {"README.TXT", "upper", "README.TXT"},
        {"readme.txt", "lower", "readme.txt"},
        {"Mixed Case Name.Txt", "mixed", "Mixed Case Name.Txt"},
        {"日本語のファイル名.txt", "nihongo", "日本語のファイル名.txt"},
        // CP932 has no é nor è: the screen's narrow placeholder.
        {"café crème.txt", "cafe", "caf� cr�me.txt"},
    };
}

std::vector<TreeFile> With(std::vector<TreeFile> files, const std::vector<TreeFile>& more) {
    files.insert(files.end(), more.begin(), more.end());
    return files;
}

std::vector<ImageCase> Cases() {
    std::string text;
    for (int i = 0; text.size() < 240000; ++i) text += "line " + std::to_string(i) + "\n";
    text.resize(240000);
    const std::vector<TreeFile> deep = {
        {"d1/d2/d3/d4/d5/d6/d7/d8/d9/deep.txt", "deep", ""},
        // A wide character CP932 lacks: the geta mark.
        {"ß€😀.dat", "emoji", "��〓.dat"},
        // Cut at 46 bytes on the screen; copied whole.
        {LongName, "long", std::string(46, 'L') + " *"},
    };
    return {
        {"genisoimage -J -R -joliet-long, d8 relocated",
         "TZ=Asia/Tokyo genisoimage -quiet -J -R -joliet-long -o disc.iso tree",
         With(CommonFiles(), deep),
         {"d1\\"}},
        {"genisoimage -J -joliet-long, the Joliet tree",
         "TZ=America/New_York genisoimage -quiet -J -joliet-long -o disc.iso tree",
         CommonFiles(),
         {}},
        {"genisoimage -iso-level 4, names in UTF-8",
         // +14:00, the easternmost zone: the offset byte is 56.
         "TZ=Pacific/Kiritimati genisoimage -quiet -iso-level 4 -o disc.iso tree",
         With(CommonFiles(), deep),
         {"d1\\"}},
        {"xorriso, zisofs",
         "xorriso -outdev disc.iso -blank as_needed -map tree / -zisofs level=6 "
         "-set_filter_r --zisofs / -- -commit",
         {{"Text File.txt", text, "Text File.txt"},
          {"zeros.bin", std::string(300000, '\0'), "zeros.bin"},
          {"small.txt", "small", "small.txt"}},
         {}},
        {"bsdtar, empty files",
         // +13:45 in February, daylight saving time in Chatham: 55.
         "cd tree && TZ=Pacific/Chatham bsdtar -cf ../disc.iso --format iso9660 .",
         {{"Data.Txt", "data", "Data.Txt"},
          {"empty one", "", "empty one"},
          {"Empty Two", "", "Empty Two"},
          {"sub/empty three", "", ""}},
         {"sub\\"}},
    };
}

time_t StampOf(size_t n) { return FirstStamp + time_t(n) * 3600; }

time_t ModifiedOf(const fs::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mtim.tv_sec : -1;
}

class DiscsAsWrittenTest : public OrblisRun, public ::testing::WithParamInterface<ImageCase> {
protected:
    void MakeDisc() {
        const ImageCase& c = GetParam();
        for (size_t n = 0; n < c.Files.size(); ++n) {
            const fs::path path = tree / c.Files[n].Path;
            fs::create_directories(path.parent_path());
            WriteFile(path, c.Files[n].Bytes);
            const timespec times[2] = {{StampOf(n), 0}, {StampOf(n), 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        RunOptions options;
        options.WorkingDirectory = dir.Path();
        const RunResult made = RunShell(std::string(c.Command) + " >/dev/null 2>&1", options);
        ASSERT_EQ(made.Status, 0) << c.Command << "\n" << made.Err;
    }

    // The root's files, each in where as the file put in: name, bytes, time.
    void CheckCopies(const fs::path& where) {
        const ImageCase& c = GetParam();
        for (size_t n = 0; n < c.Files.size(); ++n) {
            const TreeFile& file = c.Files[n];
            if (file.Shown.empty()) continue;
            SCOPED_TRACE(file.Path);
            ASSERT_TRUE(fs::exists(where / file.Path));
            EXPECT_TRUE(ReadFile(where / file.Path) == file.Bytes) << "the bytes differ";
            EXPECT_EQ(ModifiedOf(where / file.Path), StampOf(n));
        }
    }

    // The names of the list rows of the page shown, trailing blanks dropped.
    static std::vector<std::string> ShownNames(const ScreenSession& session) {
        std::vector<std::string> names;
        for (int row = 7; row <= 24; ++row) {
            std::string name = session.Text(row, 4, 52);
            name.erase(name.find_last_not_of(' ') + 1);
            if (!name.empty()) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Waits until the path field shows path and the screen is drawn whole.
    static bool WaitForPath(ScreenSession& session, const std::string& path) {
        return session.WaitFor([&](const ScreenSession& s) {
            std::string shown = s.Text(5, 3, 57);
            shown.erase(shown.find_last_not_of(' ') + 1);
            return shown == path;
        }) && session.WaitStable();
    }

    // Presses key, then Down, and waits for the bar on row 8: keys are acted
    // on once the reader has ended; then Up, back to row 7.
    static ::testing::AssertionResult PressAndWait(ScreenSession& session, const char* key) {
        session.SendKeys(key);
        session.SendKey(Key::Down);
        if (!session.WaitFor([](const ScreenSession& s) {
                return s.Cell(8, 4).Reverse || s.Cell(8, 4).ColourCode() >= 8;
            })) {
            return ::testing::AssertionFailure() << "no bar on row 8\n" << session.Dump();
        }
        session.SendKey(Key::Up);
        if (!session.WaitFor(
                [](const ScreenSession& s) { return s.Cell(7, 4).ColourCode() >= 8; })) {
            return ::testing::AssertionFailure() << "no bar on row 7\n" << session.Dump();
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(DiscsAsWrittenTest, TheListingAndEveryCopyAreAsTheFilesPutIn) {
    const ImageCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeDisc());

    auto session = StartOrblis(25, 80, {{"ORBLIS_NAMES", "long"}});
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    std::vector<std::string> expected = {SelfEntryText, ParentEntryText};
    for (const TreeFile& file : c.Files) {
        if (!file.Shown.empty()) expected.push_back(file.Shown);
    }
    expected.insert(expected.end(), c.Directories.begin(), c.Directories.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ShownNames(*session), expected) << session->Dump();
    // Every record the listing would show is shown (RR_MOVED hidden is none
    // left out), so row 25 says nothing of records left out.
    std::string bar = session->Text(25, 4, 67);
    EXPECT_EQ(bar.erase(bar.find_last_not_of(' ') + 1), "") << session->Dump();
    for (size_t n = 0; n < c.Files.size(); ++n) {
        // The size column holds the real size, of a zisofs file too.
        if (c.Files[n].Path != "Text File.txt") continue;
        EXPECT_TRUE(session->WaitForTextAnywhere("Text File.txt")) << session->Dump();
        bool sized = false;
        for (int row = 7; row <= 24; ++row) {
            sized = sized || (session->Text(row, 4, 52).starts_with("Text File.txt") &&
                              session->Text(row, 53, 62) == "   240000 ");
        }
        EXPECT_TRUE(sized) << session->Dump();
    }

    // Home tags every file, C copies them, O lists them.
    session->SendKey(Key::Home);
    ASSERT_TRUE(PressAndWait(*session, "c"));
    CheckCopies(work);
    ASSERT_TRUE(PressAndWait(*session, "o"));
    EXPECT_EQ(session->Row(25).find("kelvar:"), std::string::npos) << session->Dump();

    // Down the tree to the file nine directories deep (genisoimage relocates
    // d8 under RR_MOVED, which the root does not show) and copy it.
    if (!c.Directories.empty() && c.Directories[0] == "d1\\") {
        std::string path = ":\\";
        for (int depth = 1; depth <= 9; ++depth) {
            const std::string name = "d" + std::to_string(depth) + "\\";
            path += name;
            int row = 7;
            while (row <= 24 && session->Text(row, 4, 3 + int(name.size())) != name) ++row;
            ASSERT_LE(row, 24) << session->Dump();
            for (int down = 7; down < row; ++down) session->SendKey(Key::Down);
            session->SendKeys(keys::Enter);
            ASSERT_TRUE(WaitForPath(*session, path)) << session->Dump();
        }
        ASSERT_TRUE(session->WaitForTextAnywhere("deep.txt"));
        session->SendKey(Key::Down);
        session->SendKey(Key::Down);
        session->SendKeys("c");
        session->SendKeys(keys::Backspace);
        ASSERT_TRUE(WaitForPath(*session, ":\\d1\\d2\\d3\\d4\\d5\\d6\\d7\\d8\\"))
            << session->Dump();
        EXPECT_EQ(ReadFile(work / "deep.txt"), "deep");
        EXPECT_EQ(ModifiedOf(work / "deep.txt"), StampOf(c.Files.size() - 3));
        session->SendKeys(keys::Backspace);
        ASSERT_TRUE(WaitForPath(*session, ":\\d1\\d2\\d3\\d4\\d5\\d6\\d7\\")) << session->Dump();
    }
    session->SendKeys("q");
    ASSERT_TRUE(session->WaitExit().has_value());

    // The list replayed later, by the reader alone, in another directory.
    const fs::path later = dir.MakeDir("later");
    fs::copy_file(work / "kelvar.lst", later / "kelvar.lst");
    RunOptions options;
    options.WorkingDirectory = later;
    options.Environment["KELVAR_DISC"] = image.string();
    const RunResult replayed = RunProgram({KELVAR_BINARY, "kelvar.lst"}, options);
    EXPECT_EQ(replayed.Status, 0) << replayed.Err;
    EXPECT_EQ(replayed.Err, "");
    CheckCopies(later);
}

// The option and the environment variable ask for long names; without
// either, or with another value, the identifiers are shown.
using LongNamesOptionTest = OrblisRun;

TEST_F(LongNamesOptionTest, TheOptionOrOrblisNamesLongAskForLongNames) {
    WriteFile(tree / "Mixed Case.txt", "x");
    ASSERT_EQ(RunShell("genisoimage -quiet -R -o '" + image.string() + "' '" + tree.string() +
                       "' 2>/dev/null")
                  .Status,
              0);
    const struct {
        std::vector<std::string> arguments;
        const char* names;  // ORBLIS_NAMES, unset when null
        const char* shown;
    } cases[] = {
        {{"--long-names"}, nullptr, "Mixed Case.txt"},
        {{}, "long", "Mixed Case.txt"},
        {{"--long-names"}, "short", "Mixed Case.txt"},
        {{}, "LONG", "MIXED_CA.TXT;1"},
        {{}, nullptr, "MIXED_CA.TXT;1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        SessionOptions options;
        options.Argv = {ORBLIS_BINARY};
        options.Argv.insert(options.Argv.end(), c.arguments.begin(), c.arguments.end());
        options.Argv.push_back(image.string());
        options.WorkingDirectory = work;
        options.Unset = {"KELVAR_DISC", "ORBLIS_NAMES"};
        if (c.names != nullptr) options.Environment["ORBLIS_NAMES"] = c.names;
        ScreenSession session(options);
        ASSERT_TRUE(WaitForBrowsingScreen(session)) << session.Dump();
        EXPECT_EQ(session.Text(9, 4, 3 + int(std::string(c.shown).size())), c.shown)
            << session.Dump();
        session.SendKeys("q");
        ASSERT_TRUE(session.WaitExit().has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Images, DiscsAsWrittenTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ImageCase>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.Title)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                                 if (c == ',') break;
                             }
                             return name;
                         });

}  // namespace
}  // namespace orblis::testing
