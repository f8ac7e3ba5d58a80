// Hostile discs end to end: each image of the hostile corpus is browsed into
// every directory of its root and back, all its root files are tagged, copied
// and listed, and the program is quit. Whatever the disc holds, the run ends
// by itself with its banner, the terminal is given back, nothing is written
// outside the working directory, no byte of the disc reaches the terminal
// raw, a failed reader job is named on the bottom row, and the work files are
// gone at the end.

#include <gtest/gtest.h>

#include <functional>

#include "tests/e2e/FaultChecks.h"
#include "tests/e2e/OrblisRun.h"
#include "tests/fixtures/HostileImages.h"

namespace orblis::testing {
namespace {

namespace fs = std::filesystem;

// A directory of the root, entered with Return and left again.
struct Visit {
    int Row = 0;            // its row in the root listing
    std::string Failure{};  // the bottom row's message after the load; empty for none
    // More keys to try inside, with checks; the cursor is on row 1.
    std::function<void(ScreenSession&)> Inside{};
    // Back with the yen key instead of Backspace.
    bool BackToRoot = false;
};

struct HostileCase {
    const char* Name = "";
    std::function<void(const fs::path& image, const fs::path& outside)> Write{};
    // The reader's check refuses the disc: the reason that ends the one line
    // orblis writes before it ends with status 2, without touching the screen.
    std::string Refusal{};
    std::string StartFailure{};  // the bottom row's message after start-up
    int RootRows = 0;            // entries of the root listing
    std::vector<Visit> Visits{};
    std::string CopyFailure{};  // the bottom row's message after the copy of every root file
    // What the working directory holds at the end besides the list file: the
    // copies by name, with their bytes.
    std::map<std::string, std::string> Copies{};
    int ListUses = 1;     // file lists made of the tagged root files
    int ListedLines = 0;  // lines of the list file
    // Byte sequences of the disc's names; none may reach the terminal.
    std::vector<std::string> Hostile{};
    // Names of files that no run may make, anywhere.
    std::vector<std::string> Forbidden{};
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.Name; }

// Presses Return on page row 1's entry `row` of the listing (moving the
// cursor down to it first).
void MoveToRow(ScreenSession& session, int row) {
    for (int i = 1; i < row; ++i) session.SendKey(Key::Down);
}

// A directory's read that runs past the end of the image names the image;
// @END@ stands for its size.
constexpr const char* PastEnd = "kelvar: disc.iso: the image is cut short: it ends at byte @END@";

// text with @END@ as the size of image.
std::string WithEnd(std::string text, const fs::path& image) {
    if (const size_t at = text.find("@END@"); at != std::string::npos) {
        text.replace(at, 5, std::to_string(fs::file_size(image)));
    }
    return text;
}

class HostileImagesTest : public OrblisRun, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileImagesTest, BrowseCopyListAndQuit) {
    const HostileCase& c = GetParam();
    const fs::path outside = dir.MakeDir("outside");
    dir.Write("outside/KEEP", "kept\n");
    c.Write(image, outside);
    const TreeSnapshot before = Snapshot(dir.Path(), work);

    auto session = StartOrblis();
    if (!c.Refusal.empty()) {
        EXPECT_EQ(session->WaitExit(), 2) << session->Dump();
        const std::string& said = session->RawOutput();
        EXPECT_TRUE(said.ends_with(": " + c.Refusal + "\r\n")) << said;
        EXPECT_EQ(said.find("\r\n"), said.size() - 2) << said;
        EXPECT_TRUE(fs::is_empty(work)) << Listing(EntriesOf(work));
        EXPECT_TRUE(SameTree(before, Snapshot(dir.Path(), work)));
        return;
    }

    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    EXPECT_EQ(MessageShown(*session), WithEnd(c.StartFailure, image)) << session->Dump();

    for (const Visit& visit : c.Visits) {
        SCOPED_TRACE("the directory on row " + std::to_string(visit.Row));
        MoveToRow(*session, visit.Row);
        session->SendKeys(keys::Enter);
        ASSERT_TRUE(WaitForPathChange(*session, ":\\")) << session->Dump();
        EXPECT_EQ(MessageShown(*session), WithEnd(visit.Failure, image)) << session->Dump();
        if (visit.Inside) visit.Inside(*session);
        session->SendKeys(visit.BackToRoot ? "\\" : keys::Backspace);
        ASSERT_TRUE(WaitForPath(*session, ":\\")) << session->Dump();
        ASSERT_TRUE(session->WaitFor([](const ScreenSession& s) { return CursorOn(s, 1); }))
            << session->Dump();
    }

    // Tag every file of the root, copy them, list them; a cursor move after
    // each command tells when it is over.
    session->SendKey(Key::Home);
    session->SendKeys("C");
    if (c.RootRows >= 2) {
        ASSERT_TRUE(WaitForCommandDone(*session, 1)) << session->Dump();
    } else {
        ASSERT_TRUE(session->WaitStable());
    }
    EXPECT_EQ(MessageShown(*session), WithEnd(c.CopyFailure, image)) << session->Dump();
    for (int i = 1; i <= c.ListUses; ++i) {
        session->SendKeys("O");
        if (c.RootRows >= 2) {
            ASSERT_TRUE(WaitForCommandDone(*session, i % 2 == 1 ? 2 : 1)) << session->Dump();
        } else {
            ASSERT_TRUE(session->WaitStable());
        }
    }
    session->SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(*session, "終了しました。"));

    std::string why;
    EXPECT_TRUE(OnlyTerminalBytes(session->RawOutput(), &why)) << why;
    for (const std::string& bytes : c.Hostile) {
        EXPECT_EQ(session->RawOutput().find(bytes), std::string::npos)
            << "a name's bytes reached the terminal: " << Listing({{bytes, ""}});
    }
    EXPECT_TRUE(SameTree(before, Snapshot(dir.Path(), work)));
    for (const std::string& found : FindNamed(dir.Path(), c.Forbidden)) {
        ADD_FAILURE() << "a file that no name may make: " << found;
    }

    std::map<std::string, std::string> left = EntriesOf(work);
    const std::string list = left.count(ListFile) != 0 ? left[ListFile] : "";
    left.erase(ListFile);
    EXPECT_TRUE(left == c.Copies) << "the working directory holds\n"
                                  << Listing(left) << "expected\n"
                                  << Listing(c.Copies);
    EXPECT_TRUE(WholeLines(list));
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), c.ListedLines) << list;
}

// The tag totals field of row 5 shows count files.
bool TagCountShown(const ScreenSession& s, int count) {
    return s.Text(5, 72, 77) ==
           std::string(6 - std::to_string(count).size(), ' ') + std::to_string(count);
}

// Inside a directory whose page row `row` leads back into a directory of the
// same kind: Return on it times times over, then Home, which tags the files
// of the last listing and shows that the keys before it are done.
std::function<void(ScreenSession&)> EnterAgain(int row, int times, int files,
                                               std::string pathShown) {
    return [=](ScreenSession& session) {
        for (int i = 0; i < times; ++i) {
            for (int down = 1; down < row; ++down) session.SendKey(Key::Down);
            session.SendKeys(keys::Enter);
        }
        session.SendKey(Key::Home);
        ASSERT_TRUE(session.WaitFor([files](const ScreenSession& s) {
            return TagCountShown(s, files);
        })) << session.Dump();
        ASSERT_TRUE(session.WaitStable());
        EXPECT_EQ(PathShown(session), pathShown) << "a path longer than its field shows its start";
    };
}

std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

// What row 25 says on entering BIG: 4096 of its 5000 records are shown.
constexpr const char* ManyRecordsNotice = "5000件中4096件を表示";

// In BIG: the table stops at 4096 rows. All its files are tagged and
// listed; the last page holds the 4096th row, and that file is copied (one
// copy: a copy waits until its file is on the disk, which for thousands of
// files takes longer than a test should).

void ListTheFullTable(ScreenSession& session) {
    EXPECT_EQ(session.Text(3, 59, 80), "    73692Byte  4094個│") << session.Dump();
    EXPECT_EQ(session.Text(25, 68, 76), "  1/228 頁") << session.Dump();
    session.SendKey(Key::Home);
    ASSERT_TRUE(session.WaitFor([](const ScreenSession& s) { return TagCountShown(s, 4094); }))
        << session.Dump();
    // The notice of the records left out stays until the bar is drawn again.
    EXPECT_EQ(MessageShown(session), ManyRecordsNotice) << session.Dump();
    session.SendKeys("O");
    ASSERT_TRUE(WaitForCommandDone(session, 1)) << session.Dump();
    EXPECT_EQ(MessageShown(session), "") << session.Dump();
    session.SendKey(Key::Home);
    session.SendKeys(">");
    ASSERT_TRUE(session.WaitForText(25, "228/228")) << session.Dump();
    ASSERT_TRUE(session.WaitStable());
    EXPECT_TRUE(CursorOn(session, 10)) << session.Dump();
    EXPECT_TRUE(TagCountShown(session, 0)) << session.Dump();
    EXPECT_EQ(session.Text(16, 2, 14), "  F4094.DAT;1") << session.Dump();
    session.SendKeys("C");
    ASSERT_TRUE(WaitForCommandDone(session, 10)) << session.Dump();
    EXPECT_EQ(MessageShown(session), "") << session.Dump();
}

// In FAR, past the 4 GiB mark: DEEP.TXT;1 is copied from there too.
void CopyTheDeepFile(ScreenSession& session) {
    session.SendKey(Key::Down);
    session.SendKey(Key::Down);
    session.SendKeys("C");
    ASSERT_TRUE(WaitForCommandDone(session, 3)) << session.Dump();
    EXPECT_EQ(MessageShown(session), "") << session.Dump();
}

std::vector<HostileCase> Cases() {
    using namespace hostile;
    std::string tail = FileData(8);
    tail.resize(2048, 'T');
    return {
        {
            .Name = "HostileNames",
            .Write = WriteHostileNamesImage,
            .RootRows = 21,
            .Visits = {{.Row = 18}, {.Row = 19}, {.Row = 20}, {.Row = 21}},
            // Names that would leave the directory, hide in it ("..\x"), hold
            // a NUL or are too long for Linux are refused, each alone; the
            // rest are files here.
            .CopyFailure = "kelvar: /: unsafe file name",
            .Copies = {{ClearScreen, FileData(8)},
                       {WindowTitle, FileData(9)},
                       {"CR__LF", FileData(10)},
                       {BadShiftJis, FileData(11)},
                       {LoneLead, FileData(12)},
                       {FF, FileData(14)}},
            .ListedLines = 15,
            .Hostile = {ClearScreen, WindowTitle, LineBreak, ClearScreenDir, TitleDir, BadShiftJis},
            .Forbidden = {"x", "ABS", "A", "B", Backslash},
        },
        {
            // The reader would end the job file at the byte, the list file's
            // next use would start at it: orblis writes it as "_".
            .Name = "EndOfTextInAName",
            .Write = [](const fs::path& image,
                        const fs::path&) { WriteBetweenTwoFilesImage(image, EndOfText); },
            .RootRows = 5,
            .Copies = {{"BEFORE.TXT", FileData(3)},
                       {"AB_CD.TXT", FileData(4)},
                       {"AFTER.TXT", FileData(5)}},
            .ListUses = 2,
            .ListedLines = 6,
        },
        {
            .Name = "PastTheEnd",
            .Write = [](const fs::path& image, const fs::path&) { WritePastEndImage(image); },
            .RootRows = 13,
            // A directory wholly off the image reads as an empty listing,
            // left by Backspace for the root all the same; one that runs off
            // it keeps what the image holds of it.
            .Visits = {{.Row = 11, .Failure = PastEnd},
                       {.Row = 12, .Failure = PastEnd},
                       {.Row = 13, .Failure = PastEnd}},
            // The reader writes the name's control bytes as text.
            .CopyFailure = "kelvar: \\x1B]0;z\\x07: range past the end of the disc",
            // No part of a file that runs off the image is kept.
            .Copies = {{"OK.TXT", FileData(3)}, {"TAIL.BIN", tail}, {"END.BIN", ""}},
            .ListedLines = 8,
            .Hostile = {FarTitle},
        },
        {
            .Name = "OverlongNameLengths",
            .Write = [](const fs::path& image,
                        const fs::path&) { WriteOverlongNameLengthsImage(image); },
            .RootRows = 13,
            // The names take in the bytes of the next record (A) and zeros
            // past the directory's end (Z); the NUL bytes make both unsafe.
            // The line is cut to its 64 columns.
            .CopyFailure =
                "kelvar: A.TXT;1(\\x00\\x18\\x00\\x00\\x00\\x00\\x00\\x00\\x18\\x10\\x00\\x00",
            // The fillers, all of them FILLER.DAT, copy over one another.
            .Copies = {{"B.TXT", FileData(4)}, {"FILLER.DAT", "zzzz"}},
            .ListedLines = 11,
        },
        {
            .Name = "EmptyDirectories",
            .Write = [](const fs::path& image,
                        const fs::path&) { WriteEmptyDirectoryImage(image); },
            .RootRows = 6,
            // No records, no parent record: Backspace goes back where it came from.
            .Visits = {{.Row = 4}, {.Row = 5}, {.Row = 6}},
            .Copies = {{"ZERO.TXT", ""}},
            .ListedLines = 1,
        },
        {
            .Name = "Loops",
            .Write = [](const fs::path& image, const fs::path&) { WriteLoopImage(image); },
            .RootRows = 5,
            .Visits = {{.Row = 3},
                       {.Row = 4},
                       {.Row = 3,
                        .Inside = EnterAgain(3, 30, 1, ":\\" + Repeated("SELF\\", 10) + "SEL"),
                        .BackToRoot = true},
                       {.Row = 4,
                        .Inside = EnterAgain(4, 30, 1, ":\\" + Repeated("UP\\", 17) + "UP"),
                        .BackToRoot = true}},
            .Copies = {{"A.TXT", FileData(5)}},
            .ListedLines = 1,
        },
        {
            .Name = "ManyRecords",
            .Write = [](const fs::path& image, const fs::path&) { WriteManyRecordsImage(image); },
            .RootRows = 4,
            .Visits = {{.Row = 3, .Failure = ManyRecordsNotice, .Inside = ListTheFullTable}},
            .Copies = {{"SMALL.TXT", FileData(4)}, {"F4094.DAT", FileData(200)}},
            .ListedLines = 4095,
        },
        {
            .Name = "CutInFile",
            .Write = [](const fs::path& image, const fs::path&) { WriteCutInFileImage(image); },
            .RootRows = 5,
            .Visits = {{.Row = 3}},
            .CopyFailure = "kelvar: SETUP.EXE;1: range past the end of the disc",
            .Copies = {{"README.TXT", FileData(4)}},
            .ListedLines = 2,
        },
        {
            // The volume descriptor dump gets the bytes that exist, then the
            // root is read from block 0 for no bytes.
            .Name = "CutInDescriptor",
            .Write = [](const fs::path& image,
                        const fs::path&) { WriteCutInDescriptorImage(image); },
            .StartFailure = PastEnd,
            .CopyFailure = PastEnd,
        },
        {
            .Name = "EmptyFile",
            .Write = [](const fs::path& image, const fs::path&) { WriteEmptyFile(image); },
            .Refusal = "the image is empty",
        },
        {
            .Name = "RandomBytes",
            .Write = [](const fs::path& image, const fs::path&) { WriteRandomBytes(image); },
            .Refusal = "not a disc image",
        },
        {
            .Name = "Over4GiB",
            .Write = [](const fs::path& image, const fs::path&) { WriteOver4GiBImage(image); },
            .RootRows = 5,
            .Visits = {{.Row = 5, .Inside = CopyTheDeepFile}},
            .Copies = {{"LOW.TXT", FileData(3)},
                       {"HIGH.BIN", HighFileData()},
                       {"DEEP.TXT", FileData(7)}},
            .ListedLines = 2,
        },
    };
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileImagesTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// An identifier of no bytes gives a job line whose name is empty: the reader
// refuses that line alone, as it refuses "/" or "..", and carries out the others.
std::vector<HostileCase> EmptyNameCases() {
    return {{
        .Name = "EmptyName",
        .Write = [](const fs::path& image,
                    const fs::path&) { WriteBetweenTwoFilesImage(image, ""); },
        .RootRows = 5,
        .CopyFailure = "kelvar: (empty name): unsafe file name",
        .Copies = {{"BEFORE.TXT", FileData(3)}, {"AFTER.TXT", FileData(5)}},
        .ListedLines = 3,
    }};
}

INSTANTIATE_TEST_SUITE_P(EmptyName, HostileImagesTest, ::testing::ValuesIn(EmptyNameCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace orblis::testing
