#include "catalogue/Navigation.h"

#include "catalogue/Jobs.h"
#include "catalogue/LongNames.h"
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

// The dump job for the directory at place, then LoadListing over it.
void LoadDirectoryAt(Program& program, DirectoryPlace place) {
    program.Listed = place;
    const Bytes failure = RequestDirectoryDump(program, place.Extent, place.Length);
    CheckForcedStop(program);
    LoadListing(program, place.Length, failure);
}

// The directory that entry describes (its first block and data length).
DirectoryPlace PlaceOf(Program& program, const DirEntry& entry) {
    return {entry.EntryExtent, DirectoryLengthToDump(program, entry.EntryExtent, entry.EntrySize)};
}

// Up to the parent, with CursorIndex on the parent entry: the path loses its
// last name, and the parent entry's record says where the parent lies.
void LoadParent(Program& program) {
    BrowserState& state = program.State;
    CutPathToParent(state.CurrentPath);
    if (!program.EnteredFrom.empty()) program.EnteredFrom.pop_back();
    CheckForcedStop(program);
    LoadDirectoryAt(program, PlaceOf(program, program.Table[state.CursorIndex]));
}

// Up to the parent of a directory without a parent record: back to the
// directory it was entered from.
void LoadEnteredFrom(Program& program) {
    const DirectoryPlace from = program.EnteredFrom.back();
    program.EnteredFrom.pop_back();
    CutPathToParent(program.State.CurrentPath);
    CheckForcedStop(program);
    LoadDirectoryAt(program, from);
}

// Up to the parent by the Return key, on the parent entry under the cursor.
void ParentFromReturn(Program& program) {
    if (program.State.CurrentPath == RootPath) return;
    DrawBusyReturnItem(program.Screen);
    LoadParent(program);
}

}  // namespace

void ReturnKey(Program& program) {
    const BrowserState& state = program.State;
    if (!CursorOnEntry(state)) return;
    const DirEntry& entry = program.Table[state.CursorIndex];
    if (IsParentEntry(entry)) {
        ParentFromReturn(program);
    } else if (IsFile(entry) || IsSelfEntry(entry)) {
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
        if (IsParentEntry(program.Table[i])) {
            state.CursorIndex = i;
            LoadParent(program);
            return;
        }
    }
    // No parent entry (a directory of length 0 has no records at all).
    if (!program.EnteredFrom.empty()) LoadEnteredFrom(program);
}

void EnterDirectory(Program& program) {
    BrowserState& state = program.State;
    if (!CursorOnEntry(state)) return;
    const DirEntry& entry = program.Table[state.CursorIndex];
    state.CurrentPath += entry.EntryName;
    DrawBusyReturnItem(program.Screen);
    program.EnteredFrom.push_back(program.Listed);
    LoadDirectoryAt(program, PlaceOf(program, entry));
}

void GoToRoot(Program& program) { OpenDisc(program); }

}  // namespace orblis
