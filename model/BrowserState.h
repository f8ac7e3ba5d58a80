#pragma once

// The state of the program: the BrowserState and the EntryTable. Every part of
// ORBLIS reads and writes these directly; they live for the whole run.
//
// Disc numbers (extents, data lengths) are unsigned 32-bit values on an ISO 9660
// disc, and byte offsets and byte totals can pass 2 GiB on a large image, so
// those are held unsigned or in 64 bits. The counts, pages and rows are
// signed 32-bit numbers: nothing in them comes near that range.

#include <cstdint>
#include <string>
#include <vector>

namespace orblis {

using Bytes = std::string;  // a byte string; texts hold Shift-JIS

inline constexpr int EntryTableRows = 4096;  // rows of the EntryTable
inline constexpr int PageRows = 18;          // list rows on one page
inline constexpr int BlockBytes = 2048;      // one logical block of the disc

// The table row shown on list row 1 of page (counted from 1): 1, 19, 37, ...
inline constexpr int FirstIndexOfPage(int page) { return (page - 1) * PageRows + 1; }

// EntryFlags bits. The values in use: 0 file, 1 tagged file, 2 directory,
// 6 the self entry, 10 the parent entry; ask them through the predicates
// below the DirEntry.
inline constexpr int16_t FlagTagged = 1;
inline constexpr int16_t FlagDirectory = 2;
inline constexpr int16_t FlagSelf = 4;
inline constexpr int16_t FlagParent = 8;

// One row of the EntryTable.
struct DirEntry {
    int16_t EntryFlags = 0;    // FlagTagged, FlagDirectory, FlagSelf, FlagParent
    Bytes EntryName;           // the file identifier byte for byte; "\" appended for a directory
    uint32_t EntryExtent = 0;  // first logical block of the data
    uint32_t EntrySize = 0;    // data length in bytes
    Bytes EntryStamp;          // "yy-mm-dd hh:mm:ss", 17 characters
    // The record's multi-extent flag: the file goes on in the next record
    // (model/FileExtents.h). Not an EntryFlags bit: IsFile takes a row with
    // any bit but FlagTagged for no file.
    bool EntryMoreExtents = false;
};

// A file, tagged or not: no bit but FlagTagged. Only files are ever tagged.
inline bool IsFile(const DirEntry& entry) { return (entry.EntryFlags & ~FlagTagged) == 0; }
inline bool IsTagged(const DirEntry& entry) { return (entry.EntryFlags & FlagTagged) != 0; }
// The directory's records of itself and of its parent ("< 自ディレクトリ >" and
// "< 親ディレクトリ >"); both are directories too.
inline bool IsSelfEntry(const DirEntry& entry) { return (entry.EntryFlags & FlagSelf) != 0; }
inline bool IsParentEntry(const DirEntry& entry) { return (entry.EntryFlags & FlagParent) != 0; }

// 4096 rows numbered from 1, created once and rebuilt in place by every load.
// Rows above EntryCount keep what an earlier, longer directory left there.
class EntryTable {
public:
    EntryTable() : rows_(EntryTableRows + 1) {}

    // Row 1 to 4096; any other row number is a fault of the caller.
    DirEntry& operator[](int row) { return rows_.at(CheckedRow(row)); }
    const DirEntry& operator[](int row) const { return rows_.at(CheckedRow(row)); }

private:
    size_t CheckedRow(int row) const { return row >= 1 ? size_t(row) : rows_.size(); }
    std::vector<DirEntry> rows_;
};

// The global variables of the program.
struct BrowserState {
    Bytes VolumeLabel;          // the disc's volume identifier, at most 32 bytes
    Bytes CurrentPath;          // ":\" for the root, then each directory's name with its "\"
    int32_t JobLeadNumber = 0;  // first field of every JobLine; 1 from start-up on
    int32_t EntryCount = 0;     // number of valid rows, 0 to 4096
    int32_t FileCount = 0;      // number of files: rows not a directory, each file once
    int64_t FileBytes = 0;      // sum of EntrySize over those rows
    int32_t PageCount = 0;      // pages of 18 rows, rounded up; 0 for an empty table
    int32_t CurrentPage = 1;    // page shown, counted from 1
    int32_t CursorIndex = 1;    // table row under the cursor
    int32_t CursorRow = 1;      // line of the cursor within the page, 1 to 18
    int32_t TaggedCount = 0;    // number of tagged files
    int64_t TaggedBytes = 0;    // sum of EntrySize over the tagged files
};

// Whether the cursor stands on an entry of the listing shown. False for an
// empty listing, which leaves CursorIndex at 1, where row 1 still holds what
// an earlier directory left behind.
inline bool CursorOnEntry(const BrowserState& state) {
    return state.CursorIndex >= 1 && state.CursorIndex <= state.EntryCount;
}

}  // namespace orblis
