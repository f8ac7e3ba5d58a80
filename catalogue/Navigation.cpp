#include "catalogue/Navigation.h"

#include "catalogue/Jobs.h"
#include "catalogue/StartUp.h"
#include "model/ShiftJis.h"
#include "screen/Frame.h"

namespace orblis {

namespace {

const Bytes RootPath = ":\\";

// The parent's path: the last name and its "\" cut off, keeping the "\" before
// it (":\A\B\" gives ":\A\", ":\A\" gives ":\"). Only a "\" that stands as a
// character of its own counts: the second byte of a double-byte character can
// be 0x5C too (ソ is 0x83 0x5C), and taking it for a separator would cut a
// Japanese name in half.
void CutPathToParent(Bytes& path) {
    if (!path.empty()) path.pop_back();
    size_t keep = 2;  // ":\" at the least
    size_t i = 0;
    while (i < path.size()) {
        unsigned char byte = static_cast<unsigned char>(path[i]);
        if (IsLeadByte(byte) && i + 1 < path.size()) {
            i += 2;
            continue;
        }
        if (byte == '\\' && i >= 2) keep = i + 1;
        i += 1;
    }
    if (keep < path.size()) path.resize(keep);
}

// Steps P1 to P4, with CursorIndex on the ParentEntry.
void LoadParent(Program& program) {
    BrowserState& state = program.State;
    program.ReaderFailure.clear();
    CutPathToParent(state.CurrentPath);
    const DirEntry& parent = program.Table[state.CursorIndex];
    state.ReadLength = parent.EntrySize;
    state.DirLength = state.ReadLength;
    state.DirExtent = parent.EntryExtent;
    CheckForcedStop(program);
    RequestDirectoryDump(program);
    CheckForcedStop(program);
    LoadListing(program);
}

// GoToParent as the Return key enters it, on the ParentEntry under the cursor.
void ParentFromReturn(Program& program) {
    if (program.State.CurrentPath == RootPath) return;
    DrawBusyReturnItem(program.Screen);
    LoadParent(program);
}

}  // namespace

void ReturnKey(Program& program) {
    const BrowserState& state = program.State;
    if (!CursorOnEntry(state)) return;
    int16_t flags = program.Table[state.CursorIndex].EntryFlags;
    if (flags > 7) {
        ParentFromReturn(program);
    } else if (flags < 2 || (flags & FlagSelf)) {
        return;
    } else {
        EnterDirectory(program);
    }
}

void BsKey(Program& program) {
    BrowserState& state = program.State;
    if (state.CurrentPath == RootPath) return;
    DrawBusyBsItem(program.Screen);
    int count = state.EntryCount < EntryTableRows ? state.EntryCount : EntryTableRows;
    for (int i = 1; i <= count; ++i) {
        if (program.Table[i].EntryFlags >= FlagParent) {
            state.CursorIndex = i;
            LoadParent(program);
            return;
        }
    }
    // No ParentEntry: the busy item stays until the next full redraw.
}

void EnterDirectory(Program& program) {
    BrowserState& state = program.State;
    if (!CursorOnEntry(state)) return;
    program.ReaderFailure.clear();
    const DirEntry& entry = program.Table[state.CursorIndex];
    state.ReadLength = entry.EntrySize;
    state.DirLength = state.ReadLength;
    state.DirExtent = entry.EntryExtent;
    state.CurrentPath += entry.EntryName;
    DrawBusyReturnItem(program.Screen);
    RequestDirectoryDump(program);
    CheckForcedStop(program);
    LoadListing(program);
}

void GoToRoot(Program& program) { OpenDisc(program); }

}  // namespace orblis
