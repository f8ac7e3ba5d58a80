#include "catalogue/DirectoryRecords.h"

#include <array>
#include <cstring>
#include <memory>

#include "format/RecordFields.h"
#include "model/FileExtents.h"
#include "model/ShiftJis.h"
#include "model/Texts.h"

namespace orblis {

using namespace format;

namespace {

// Offsets within the volume descriptor dump.
constexpr int DumpRootRecord = 116;        // descriptor byte 156
constexpr int DumpPathTableExtent = 4058;  // block 18, byte 2
constexpr int DumpPathTableParent = 4062;  // block 18, byte 6

// The dump file seen through a window of WindowBlocks blocks and the block
// after them, so that every byte of a record that starts in the window (at
// most 33 + 255 bytes) is in it even when the record runs over the block end.
// A read of 64 KiB takes hardly longer than one of a block, and a directory of
// 4096 entries is then read in four. Bytes past the end of the file are zero.
class DumpWindow {
public:
    explicit DumpWindow(DataFile& file) : file_(file) {}

    // The record bytes at position; position must be >= 0.
    const unsigned char* At(int64_t position) {
        const int64_t block = position / BlockBytes;
        if (firstBlock_ < 0 || block < firstBlock_ || block >= firstBlock_ + WindowBlocks) {
            firstBlock_ = block;
            realBytes_ = file_.Read(uint64_t(block) * BlockBytes, window_.data(), window_.size());
        }
        return window_.data() + (position - firstBlock_ * BlockBytes);
    }

    // Whether the file ends before the block that holds position (the last
    // one asked for): from there on it reads as nothing but zeros.
    bool PastEnd(int64_t position) const {
        return realBytes_ <= size_t(position / BlockBytes - firstBlock_) * BlockBytes;
    }

private:
    static constexpr int64_t WindowBlocks = 32;

    DataFile& file_;
    std::array<unsigned char, (WindowBlocks + 1) * BlockBytes> window_{};
    int64_t firstBlock_ = -1;
    size_t realBytes_ = 0;
};

}  // namespace

Bytes VolumeLabelOf(std::string_view firstBytes) {
    std::string_view field = firstBytes.substr(0, VolumeLabelBytes);
    size_t end = 0;
    while (end < field.size() && field[end] != '\0') {
        if (!IsLeadByte(static_cast<unsigned char>(field[end]))) {
            end += 1;
        } else if (end + 1 < field.size() && field[end + 1] != '\0') {
            end += 2;
        } else {
            break;
        }
    }
    return Bytes(field.substr(0, end));
}

RootLocation RootLocationOf(const unsigned char* dump) {
    const unsigned char* record = dump + DumpRootRecord;
    if (record[0] >= MinRecordBytes && (record[RecordFlags] & RecordFlagDirectory)) {
        uint64_t size = Le32At(record + RecordSize);
        return {Le32At(record + RecordExtent), int32_t((size + BlockBytes - 1) / BlockBytes)};
    }
    int16_t blocks =
        int16_t(uint16_t(dump[DumpPathTableParent]) | uint16_t(dump[DumpPathTableParent + 1]) << 8);
    return {Le32At(dump + DumpPathTableExtent), blocks};
}

namespace {

// StampText into text, in place: a row's text keeps its storage from one
// load to the next.
void WriteStampText(const unsigned char stamp[6], Bytes& text) {
    static constexpr char separators[] = "-- ::";
    text.resize(17);
    for (int i = 0; i < 6; ++i) {
        const int value = stamp[i] % 100;
        text[size_t(i) * 3] = char('0' + value / 10);
        text[size_t(i) * 3 + 1] = char('0' + value % 10);
        if (i < 5) text[size_t(i) * 3 + 2] = separators[i];
    }
}

}  // namespace

Bytes StampText(const unsigned char stamp[6]) {
    Bytes text;
    WriteStampText(stamp, text);
    return text;
}

int64_t DecodeDirectory(Program& program, int64_t dirLength) {
    BrowserState& state = program.State;
    int64_t records = 0;
    std::unique_ptr<DataFile> dump = program.Disk.OpenDataFile(DumpFileName);
    DumpWindow window(*dump);

    int64_t position = 0;
    while (position < dirLength) {
        const unsigned char* record = window.At(position);
        unsigned char length = record[0];
        if (length == 0) {
            // Nothing more can follow once the walk has left the file's end;
            // stepping through the zero blocks up to dirLength would change
            // nothing.
            if (window.PastEnd(position)) break;
            position = (position / BlockBytes + 1) * BlockBytes;
            continue;
        }
        // The table has 4096 rows; further records of a larger directory are
        // left out, and only counted.
        records += 1;
        if (state.EntryCount >= EntryTableRows) {
            position += length;
            continue;
        }
        state.EntryCount += 1;
        DirEntry& entry = program.Table[state.EntryCount];

        entry.EntryExtent = Le32At(record + RecordExtent);
        entry.EntrySize = Le32At(record + RecordSize);
        WriteStampText(record + RecordStamp, entry.EntryStamp);
        if (record[RecordFlags] & RecordFlagDirectory) {
            entry.EntryFlags = FlagDirectory;
        } else {
            entry.EntryFlags = 0;
            state.FileCount += 1;
            state.FileBytes += entry.EntrySize;
        }
        unsigned char nameLength = record[RecordNameLength];
        entry.EntryName.assign(reinterpret_cast<const char*>(record + RecordName), nameLength);

        // The identifier alone decides: whatever the flags byte says, the
        // one-byte names 0 and 1 are the directory's records of itself and
        // of its parent.
        const bool oneByte = nameLength == 1;
        if (oneByte && record[RecordName] == 0) {
            entry.EntryName = SelfEntryName;
            entry.EntryFlags = FlagDirectory | FlagSelf;
        } else if (oneByte && record[RecordName] == 1) {
            entry.EntryName = ParentEntryName;
            entry.EntryFlags = FlagDirectory | FlagParent;
        } else if (!IsFile(entry)) {
            entry.EntryName += '\\';
        }
        // Each extent of a file in several is a row of its own; the file
        // counts once, its further rows adding their bytes alone.
        entry.EntryMoreExtents = (record[RecordFlags] & RecordFlagMultiExtent) != 0;
        if (state.EntryCount > 1 && ContinuesFile(program.Table[state.EntryCount - 1], entry)) {
            state.FileCount -= 1;
        }
        position += length;
    }
    dump->Close();
    return records;
}

}  // namespace orblis
