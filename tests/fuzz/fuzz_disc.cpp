// The input is a whole disc image, served by the scripted sector reader. The
// program starts up on it (volume descriptor dump, root dump, decoding, the
// full redraw), walks into a few of the root's directories and back, and then
// handles a short script of keys taken from the image's last bytes:
//
//   last byte        the number of keys, 0 to 15 (its low four bits); with
//                    bit 4 set, every reader run after start-up fails, with
//                    the image's first 80 bytes (the unused system area) as
//                    the error line it writes; with bit 5 set, the names are
//                    the long ones (Rock Ridge, Joliet) of --long-names
//   the bytes before one key each, from the first to the last: the low five
//                    bits pick a key of KeyScript, bit 7 holds SHIFT
//
// After every step the state, the table, the screen and the files are checked
// for what must always hold, whatever the disc holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/KeyTable.h"
#include "browser/MainLoop.h"
#include "catalogue/Navigation.h"
#include "catalogue/StartUp.h"
#include "commands/Quit.h"
#include "model/FileExtents.h"
#include "reader/jobs/JobFile.h"
#include "screen/EntryList.h"
#include "screen/Frame.h"
#include "tests/fakes/Fakes.h"

namespace {

using orblis::Bytes;
using orblis::Console;
using orblis::Program;

using namespace std::string_literals;

// Keys of every kind the key table knows, and some it does not.
const Bytes KeyScript[32] = {
    // Return, BS, yen, TAB, space, CTRL+C, CTRL+R, CTRL+Z
    "\x0D", "\x08", "\\", "\x09", " ", "\x03", "\x12", "\x1A",
    // the keys that jump within the listing, some of them with SHIFT
    ",", ";", "+", "<", "=", ">", "\xC8",
    // copy, file list, quit, quit with a question, and its answers
    "c", "o", "q", "\x1B", "y", "n",
    // cursor up, cursor down, roll up, roll down, HOME, f.3, cursor right and left
    "\0\x48"s, "\0\x50"s, "\0\x51"s, "\0\x49"s, "\0\x47"s, "\0\x3D"s, "\0\x4D"s, "\0\x4B"s,
    // none of the table's: a double-byte character, a letter, f.1
    "\x82\xA0", "Z", "\0\x3B"s};

// Loads one input may make (a reader run is one load or one copy): a disc of
// directories that lead into each other would otherwise go on for ever.
constexpr int MaxReaderRuns = 24;
// Directories of the root entered before the key script.
constexpr int MaxWalkedDirectories = 3;

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Cells hold whole characters only, in colour codes 0-15.
void CheckConsole(const Console& console) {
    Check(console.CursorRow() >= 1 && console.CursorRow() <= Console::Rows);
    Check(console.CursorColumn() >= 1 && console.CursorColumn() <= Console::PastEnd);
    Check(console.Colour() >= 0 && console.Colour() <= 15);
    for (int row = 1; row <= Console::Rows; ++row) {
        for (int column = 1; column <= Console::Columns; ++column) {
            const orblis::Cell& cell = console.At(row, column);
            Check(cell.Colour <= 15);
            if (cell.Part == orblis::CellPart::Lead) {
                Check(IsLeadByte(cell.Byte1));
                Check(column < Console::Columns &&
                      console.At(row, column + 1).Part == orblis::CellPart::Trail);
            } else if (cell.Part == orblis::CellPart::Trail) {
                Check(column > 1 && console.At(row, column - 1).Part == orblis::CellPart::Lead);
            }
        }
    }
}

// The side borders of the list and header area: nothing the program draws
// from the disc may reach them, nor scroll the screen under them.
void CheckBorders(const Console& console, const Console& frame) {
    for (int row = 2; row <= Console::Rows; ++row) {
        Check(console.At(row, 1) == frame.At(row, 1));
        Check(console.At(row, Console::Columns) == frame.At(row, Console::Columns));
    }
}

void CheckState(const Program& program) {
    const orblis::BrowserState& state = program.State;
    Check(state.EntryCount >= 0 && state.EntryCount <= orblis::EntryTableRows);
    Check(state.FileCount >= 0 && state.FileCount <= state.EntryCount);
    Check(state.PageCount == (state.EntryCount + orblis::PageRows - 1) / orblis::PageRows);
    Check(state.CursorRow >= 1 && state.CursorRow <= orblis::PageRows);
    Check(state.CurrentPage >= 1);
    Check(state.CursorIndex == (state.CurrentPage - 1) * orblis::PageRows + state.CursorRow);
    if (state.EntryCount > 0) {
        Check(state.CurrentPage <= state.PageCount);
        Check(state.CursorIndex <= state.EntryCount);
    } else {
        Check(state.CursorIndex == 1);
    }
    Check(state.VolumeLabel.size() <= 32);
    Check(state.CurrentPath.starts_with(":\\") && state.CurrentPath.ends_with("\\"));

    // A tag belongs to a file: all the rows of a file recorded in several
    // extents carry it, and the totals count the file once.
    int tagged = 0;
    int64_t taggedBytes = 0;
    for (int i = 1; i <= state.EntryCount; ++i) {
        const orblis::DirEntry& entry = program.Table[i];
        const int flags = entry.EntryFlags;
        Check(flags == 0 || flags == 1 || flags == 2 || flags == 6 || flags == 10);
        Check(entry.EntryStamp.size() == 17);
        if (flags == 2) Check(entry.EntryName.ends_with("\\"));
        const orblis::FileRows rows = orblis::FileRowsOf(program.Table, state.EntryCount, i);
        Check(flags == program.Table[rows.First].EntryFlags);
        if (flags == 1 && rows.First == i) {
            ++tagged;
            taggedBytes += orblis::FileSizeOf(program.Table, rows);
        }
    }
    Check(state.TaggedCount == tagged);
    Check(state.TaggedBytes == taggedBytes);
}

// Handlers redraw only what they change: the list and header rows must look
// as a whole redraw of the state would draw them. One known difference is left
// out: a byte total of ten digits or more is written wider than its field, over
// the "Byte" label after it, and a later, narrower total leaves the label
// spoilt until the next whole redraw. The tagged bytes never pass FileBytes.
void CheckAgainstRedraw(const Program& program) {
    Console fresh;
    orblis::RedrawScreen(fresh, program.State, program.Table);
    const bool wideTotals = program.State.FileBytes >= 1000000000;
    for (int row = 2; row <= 24; ++row) {
        for (int column = 1; column <= Console::Columns; ++column) {
            if (wideTotals && (row == 3 || row == 5) && column >= 59) continue;
            Check(program.Screen.At(row, column) == fresh.At(row, column));
        }
    }
}

// The job file and the list file hold exactly the lines the program wrote,
// and the sector reader reads from them the jobs that the scripted reader
// reads: no name from the disc may end a line or the text early. (Both refuse
// a line with an empty name, a record with no identifier bytes.)
void CheckJobText(const orblis::testing::FakeFiles& files, const std::string& name) {
    const Bytes text = files.Content(name);
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != Bytes::npos; at = text.find("\r\n", at + 2)) {
        ++lines;
    }
    const std::string created = "create " + name;
    const std::string wrote = "write " + name;
    size_t written = 0;
    for (const std::string& operation : files.Log()) {
        if (operation == created) written = 0;
        if (operation == wrote) ++written;
    }
    Check(lines == written);

    std::vector<orblis::testing::ReaderJob> expected;
    if (orblis::testing::ParseJobFile(text, expected) != 0) return;
    std::vector<kelvar::JobLine> read;
    try {
        read = kelvar::ParseJobFile(text, name);
    } catch (const kelvar::JobFileError&) {
        __builtin_trap();
    }
    Check(read.size() == expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
        Check(read[i].Start == expected[i].Start && read[i].Count == expected[i].Count &&
              read[i].Target == expected[i].Target);
    }
}

struct Run {
    explicit Run(Bytes disc) : Reader(Files, std::move(disc)) {
        Program.Screen.SetStepHook([this] { orblis::CheckForcedStop(Program); });
        orblis::DrawFrame(Frame);
    }

    // After a load the screen is a whole redraw already; after a key it must
    // still look like one.
    void CheckAll(bool afterKey = false) const {
        CheckState(Program);
        if (afterKey) CheckAgainstRedraw(Program);
        CheckConsole(Program.Screen);
        CheckBorders(Program.Screen, Frame);
        Check(Files.OpenHandles() == 0);
        CheckJobText(Files, "orblis$.tmp");
        CheckJobText(Files, "kelvar.lst");
    }

    bool MayLoad() const { return Reader.Runs() < MaxReaderRuns; }

    Console Screen;
    orblis::testing::FakeFiles Files;
    orblis::testing::ScriptedReader Reader;
    orblis::testing::FakeKeyboard Keys;
    orblis::Program Program{Screen, Files, Reader, Keys, orblis::ForcedStop};
    Console Frame;
    orblis::testing::FakeEncoding Encoding;
};

// Puts the cursor on entry index as the cursor keys would leave it.
void PlaceCursor(Program& program, int index) {
    program.State.CursorIndex = index;
    program.State.CurrentPage = (index - 1) / orblis::PageRows + 1;
    program.State.CursorRow = (index - 1) % orblis::PageRows + 1;
}

// Into each of the first directories of the listing, one level further down
// from there, then back up with BS and to the root.
void WalkDirectories(Run& run) {
    Program& program = run.Program;
    int walked = 0;
    for (int i = 1; i <= program.State.EntryCount && walked < MaxWalkedDirectories; ++i) {
        if (program.Table[i].EntryFlags != orblis::FlagDirectory) continue;
        if (!run.MayLoad()) return;
        ++walked;
        PlaceCursor(program, i);
        orblis::EnterDirectory(program);
        run.CheckAll();
        for (int j = 1; j <= program.State.EntryCount; ++j) {
            if (program.Table[j].EntryFlags != orblis::FlagDirectory) continue;
            if (!run.MayLoad()) return;
            PlaceCursor(program, j);
            orblis::ReturnKey(program);
            run.CheckAll();
            break;
        }
        if (!run.MayLoad()) return;
        orblis::BsKey(program);
        run.CheckAll();
        if (!run.MayLoad()) return;
        orblis::GoToRoot(program);
        run.CheckAll();
        // The root listing is the same again, so the next directory of it is
        // still at a row after i.
    }
}

void RunKeyScript(Run& run, const uint8_t* data, size_t size) {
    if (size == 0) return;
    const size_t count = data[size - 1] & 0x0F;
    if (count + 1 > size) return;
    const uint8_t* script = data + size - 1 - count;
    for (size_t k = 0; k < count; ++k) {
        run.Keys.Push(KeyScript[script[k] & 0x1F], (script[k] & 0x80) != 0);
    }
    // The quit question reads its answers from the same queue; a run out of
    // keys there ends the program as a forced stop would.
    while (run.Keys.KeysLeft() > 0 && run.MayLoad()) {
        const Bytes key = run.Keys.ReadKey(false);
        orblis::HandleKey(run.Program, key);
        // A key the table does not know leaves the screen as it was.
        run.CheckAll(orblis::FindKeyBinding(key) != nullptr);
    }
}

}  // namespace

// With bit 4 of the last byte set, the reader fails from its third run on.
void PlanReaderFailures(Run& run, const uint8_t* data, size_t size) {
    if (size == 0 || (data[size - 1] & 0x10) == 0) return;
    const Bytes errorLine(reinterpret_cast<const char*>(data), size < 80 ? size : 80);
    for (int i = 3; i <= MaxReaderRuns; ++i) {
        run.Reader.SetOutcomeOfRun(i, orblis::testing::ScriptedReader::Outcome::Fail, errorLine);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run run(Bytes(reinterpret_cast<const char*>(data), size));
    PlanReaderFailures(run, data, size);
    if (size > 0 && (data[size - 1] & 0x20) != 0) run.Program.LongNames = &run.Encoding;
    try {
        orblis::StartUp(run.Program);
        run.CheckAll();
        WalkDirectories(run);
        RunKeyScript(run, data, size);
    } catch (const orblis::ProgramEnd& end) {
        Check(end.ExitStatus == 0);
        // The work files are gone once the program has ended.
        Check(!run.Files.Exists("orblis$.tmp") && !run.Files.Exists("orblis$.dat"));
    }
    return 0;
}
