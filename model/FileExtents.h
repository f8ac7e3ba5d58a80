#pragma once

// Files recorded in several extents. ISO 9660 records a file over 4 GiB (and
// some writers any file) as consecutive records of one name, each naming one
// extent of the data, all but the last with the multi-extent flag. The
// listing keeps one row per record, as the disc has them; whichever row of
// such a file is tagged or under the cursor, tagging, the copy and the file
// list act on the whole file, all its rows in order. These steps tell which
// rows belong together.

#include <cstdint>

#include "model/BrowserState.h"

namespace orblis {

// Whether next is the following extent of the file of previous: previous says
// that more extents follow, and next is a file of the same name. A flag that
// is followed by anything else ends the file there.
inline bool ContinuesFile(const DirEntry& previous, const DirEntry& next) {
    return previous.EntryMoreExtents && IsFile(previous) && IsFile(next) &&
           previous.EntryName == next.EntryName;
}

// The rows of one file, First to Last, both included. Any row that is not an
// extent of a longer file is a file of one row (directories too).
struct FileRows {
    int First = 1;
    int Last = 1;
};

// The rows of the file that row i (1 to count) belongs to, within 1 to count.
// Walks only the rows of that file.
inline FileRows FileRowsOf(const EntryTable& table, int count, int i) {
    FileRows rows{i, i};
    while (rows.First > 1 && ContinuesFile(table[rows.First - 1], table[rows.First])) {
        --rows.First;
    }
    while (rows.Last < count && ContinuesFile(table[rows.Last], table[rows.Last + 1])) {
        ++rows.Last;
    }
    return rows;
}

// The file's data length: the sum of EntrySize over its rows.
inline int64_t FileSizeOf(const EntryTable& table, FileRows rows) {
    int64_t size = 0;
    for (int i = rows.First; i <= rows.Last; ++i) size += table[i].EntrySize;
    return size;
}

}  // namespace orblis
