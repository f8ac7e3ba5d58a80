#pragma once

// The commands that act on the files of the listing (copy, file list), the
// ways out of the browser (quit, forced stop) and the interactive command
// shell. Copy.h holds the copy command and the selection it shares with the
// file list.

#include <vector>

#include "catalogue/Program.h"

namespace orblis {

// The entry indices a copy or a file list works on: with TaggedCount above 0
// every tagged entry from 1 to EntryCount in table order; with nothing tagged
// the file under the cursor alone, or nothing when the cursor is on a
// directory, the self entry, the parent entry or on no entry at all. A file
// in several extents is all its rows, in order and once, whichever of them
// is tagged or under the cursor: its JobLines follow each other, and the
// reader writes them into one file.
std::vector<int> SelectedFiles(const Program& program);

// The JobLine that names entry i for the reader: JobLeadNumber, the entry's
// first byte on the disc (EntryExtent x 2048), EntrySize and EntryName.
Bytes FileJobLine(const Program& program, int i);

// Copies the selected files off the disc: one JobLine per file in the job file,
// one reader run, then the bottom bar and the page indicator are redrawn and
// the help item given back its normal look. With an empty selection nothing
// is drawn and the job file is not touched. When the reader reports a failed
// job its first error line is shown on row 25 (until the bar is next drawn).
// Tags, totals, cursor and page are left as they were.
void CopyFiles(Program& program);

}  // namespace orblis
