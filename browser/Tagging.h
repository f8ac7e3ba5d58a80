#pragma once

// Tagging the files of the listing for a copy or a file list. A tag is the
// FlagTagged bit of a file's EntryFlags (IsFile, IsTagged);
// TaggedCount and TaggedBytes follow every change of a tag bit in the same
// step. Directories, the self entry and the parent entry are never tagged.
// A file in several extents (model/FileExtents.h) is tagged and untagged as
// one: all its rows carry the tag, and the totals count it once with the
// bytes of all its extents.
//
// Every operation expects the cursor on an entry (1 <= CursorIndex <=
// EntryCount); the key table does not run them on an empty listing.

#include "catalogue/Program.h"

namespace orblis {

// TAB: toggles the tag of the file under the cursor and redraws its marks
// (those of its rows on the page shown) and the tag totals; on anything but a
// file it does nothing.
void ToggleTag(Program& program);
// Space bar: as ToggleTag (totals drawn before the mark), then CursorDown; on
// anything but a file only CursorDown.
void ToggleTagAndAdvance(Program& program);
// Home: with nothing tagged tags every file, else untags every file; then
// RedrawTagMarks.
void TagAllOrNone(Program& program);
// CTRL+Z and clear: tags every untagged file and untags every tagged one;
// then RedrawTagMarks.
void InvertTags(Program& program);
// The home key: ReadShiftState, then InvertTags with SHIFT (the clear key),
// else TagAllOrNone.
void HomeKey(Program& program);

// Redraws the tag marks of the rows of the page shown that hold an entry, then
// the tag totals. Nothing else of a row is touched.
void RedrawTagMarks(Program& program);

}  // namespace orblis
