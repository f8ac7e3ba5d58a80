#include "catalogue/StartUp.h"

#include <array>
#include <memory>
#include <string>

#include "catalogue/DirectoryRecords.h"
#include "catalogue/Jobs.h"
#include "catalogue/LongNames.h"
#include "model/Texts.h"
#include "screen/EntryList.h"

namespace orblis {

namespace {

// "5000件中4096件を表示" on row 25, where a failure line would stand: the
// directory holds records records, of which the table shows the first shown.
void DrawRecordsLeftOut(Console& console, int64_t records, int32_t shown) {
    DrawMessage(console, std::to_string(records) + Bytes(RecordsOfText) + std::to_string(shown) +
                             Bytes(RecordsShownText));
}

}  // namespace

void StartUp(Program& program) {
    // The EntryTable was created with the Program, before anything else.
    program.State.JobLeadNumber = 1;
    program.Screen.ClearWindow();  // the form feed
    program.Screen.LineEnd();
    OpenDisc(program);
}

void OpenDisc(Program& program) {
    BrowserState& state = program.State;
    // The first job that fails is the one the user is told of.
    Bytes failure = RequestDump(program, VolumeDumpStart, VolumeDumpLengthOf(program));
    CheckForcedStop(program);

    std::array<unsigned char, VolumeDumpLength> dump{};
    RootLocation root;
    {
        std::unique_ptr<DataFile> file = program.Disk.OpenDataFile(DumpFileName);
        // A short dump yields only the label bytes it has; the rest reads as zero.
        size_t real = file->Read(0, dump.data(), dump.size());
        size_t labelBytes = real < size_t(VolumeLabelBytes) ? real : size_t(VolumeLabelBytes);
        state.VolumeLabel =
            VolumeLabelOf(std::string_view(reinterpret_cast<const char*>(dump.data()), labelBytes));
        state.CurrentPath = ":\\";
        root = RootLocationOf(dump.data());
        file->Close();
    }
    if (program.LongNames) NoteJolietRoot(program);
    CheckForcedStop(program);

    const Bytes rootFailure = RequestRootDump(program, root.Extent, root.Blocks);
    if (failure.empty()) failure = rootFailure;
    if (program.LongNames) root = ChooseNameTree(program, root, failure);
    CheckForcedStop(program);
    program.Listed = {root.Extent, int64_t(root.Blocks) * BlockBytes};
    program.EnteredFrom.clear();
    LoadListing(program, program.Listed.Length, failure);
}

void LoadListing(Program& program, int64_t dirLength, std::string_view readerFailure) {
    BrowserState& state = program.State;
    state.FileBytes = 0;
    state.FileCount = 0;
    state.EntryCount = 0;
    // The records the table would show: those it hides (RR_MOVED, the
    // relocated directories) are no records left out.
    int64_t records = DecodeDirectory(program, dirLength);
    if (program.LongNames) records -= ShowLongNames(program, dirLength);
    CheckForcedStop(program);

    state.PageCount = (state.EntryCount + PageRows - 1) / PageRows;
    state.CurrentPage = 1;
    state.CursorIndex = 1;
    state.CursorRow = 1;
    state.TaggedBytes = 0;
    state.TaggedCount = 0;
    CheckForcedStop(program);

    RedrawScreen(program.Screen, state, program.Table);
    if (!readerFailure.empty()) {
        // Without it an empty or stale listing would stand unexplained. It
        // comes before the notice of records left out: a dump that failed
        // leaves the listing in doubt whatever its count.
        DrawFailureLine(program.Screen, readerFailure);
    } else if (records > state.EntryCount) {
        // Without it the rows past the table's end would be lost unseen.
        DrawRecordsLeftOut(program.Screen, records, state.EntryCount);
    }
}

bool ReadShiftState(Program& program) { return program.Keys.ShiftHeld(); }

}  // namespace orblis
