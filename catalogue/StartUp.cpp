#include "catalogue/StartUp.h"

#include <array>
#include <memory>

#include "catalogue/DirectoryRecords.h"
#include "catalogue/Jobs.h"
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
    program.ReaderFailure.clear();

    state.ReadStart = VolumeDumpStart;
    state.ReadLength = VolumeDumpLength;
    RequestDump(program);
    CheckForcedStop(program);

    std::array<unsigned char, VolumeDumpLength> dump{};
    {
        std::unique_ptr<DataFile> file = program.Disk.OpenDataFile(DumpFileName);
        // A short dump yields only the label bytes it has; the rest reads as zero.
        size_t real = file->Read(0, dump.data(), dump.size());
        size_t labelBytes = real < size_t(VolumeLabelBytes) ? real : size_t(VolumeLabelBytes);
        state.VolumeLabel =
            VolumeLabelOf(std::string_view(reinterpret_cast<const char*>(dump.data()), labelBytes));
        state.CurrentPath = ":\\";
        RootLocation root = RootLocationOf(dump.data());
        state.DirExtent = root.Extent;
        state.RootBlocks = root.Blocks;
        file->Close();
    }
    CheckForcedStop(program);

    RequestRootDump(program);
    CheckForcedStop(program);
    state.DirLength = int64_t(state.RootBlocks) * BlockBytes;
    LoadListing(program);
}

void LoadListing(Program& program) {
    BrowserState& state = program.State;
    state.FileBytes = 0;
    state.FileCount = 0;
    state.EntryCount = 0;
    DecodeDirectory(program);
    CheckForcedStop(program);

    state.PageCount = (state.EntryCount + PageRows - 1) / PageRows;
    state.CurrentPage = 1;
    state.CursorIndex = 1;
    state.CursorRow = 1;
    state.TaggedBytes = 0;
    state.TaggedCount = 0;
    CheckForcedStop(program);

    RedrawScreen(program.Screen, state, program.Table);
    if (!program.ReaderFailure.empty()) {
        // Without it an empty or stale listing would stand unexplained.
        DrawFailureLine(program.Screen, program.ReaderFailure);
        program.ReaderFailure.clear();
    }
}

void ReadShiftState(Program& program) {
    program.State.ShiftState = program.Keys.ShiftHeld() ? 1 : 0;
}

}  // namespace orblis
