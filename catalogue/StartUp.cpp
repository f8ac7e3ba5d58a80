#include "catalogue/StartUp.h"

#include <array>
#include <memory>

#include "catalogue/DirectoryRecords.h"
#include "catalogue/Jobs.h"
#include "catalogue/LongNames.h"
#include "screen/EntryList.h"

namespace orblis {

void StartUp(Program& program) {
    // The EntryTable was created with the Program, before anything else.
    program.State.JobLeadNumber = 1;
    program.Screen.FillGraphicsBox(0, 0, 639, 399, 0);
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
    LoadListing(program, int64_t(root.Blocks) * BlockBytes, failure);
}

void LoadListing(Program& program, int64_t dirLength, std::string_view readerFailure) {
    BrowserState& state = program.State;
    state.FileBytes = 0;
    state.FileCount = 0;
    state.EntryCount = 0;
    DecodeDirectory(program, dirLength);
    if (program.LongNames) ShowLongNames(program, dirLength);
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
        // Without it an empty or stale listing would stand unexplained.
        DrawFailureLine(program.Screen, readerFailure);
    }
}

void ReadShiftState(Program& program) {
    program.State.ShiftState = program.Keys.ShiftHeld() ? 1 : 0;
}

}  // namespace orblis
