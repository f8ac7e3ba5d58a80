#include "catalogue/LongNames.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/Jobs.h"
#include "format/Joliet.h"
#include "format/RecordFields.h"
#include "format/SystemUse.h"
#include "format/Utf8.h"

namespace orblis {

using namespace format;

namespace {

constexpr int64_t DumpOfBlock16 = 16 * BlockBytes - VolumeDumpStart;  // -40

// CE areas: the rounds of areas that lead to further areas, the dump jobs
// for them in one listing, and the blocks one job takes in.
constexpr int MaxContinuationRounds = 8;
constexpr int MaxContinuationDumps = 8;
constexpr uint32_t MaxSpanBlocks = 16;

// The names of the directory under which relocated directories lie.
constexpr std::string_view RelocationNames[] = {"RR_MOVED", "rr_moved"};

// The dump file's bytes, read through a window of a few blocks that moves
// with what is asked for; bytes past its end read as zero.
class DumpBytes {
public:
    explicit DumpBytes(Program& program) : file_(program.Disk.OpenDataFile(DumpFileName)) {}
    ~DumpBytes() { file_->Close(); }

    // The count bytes from offset (offset >= 0).
    Bytes At(int64_t offset, size_t count) {
        const uint64_t from = uint64_t(offset);
        if (from < start_ || from + count > start_ + window_.size()) {
            // From the block that holds offset, far enough for count.
            start_ = from / BlockBytes * BlockBytes;
            window_.assign(std::max<size_t>(WindowBytes, size_t(from - start_) + count), '\0');
            real_ = file_->Read(start_, window_.data(), window_.size());
        }
        Bytes out(count, '\0');
        const size_t at = size_t(from - start_);
        if (at < real_) {
            const size_t have = std::min(count, real_ - at);
            out.replace(0, have, window_, at, have);
        }
        return out;
    }

    // Whether the file ends at or before offset.
    bool EndsBy(int64_t offset) {
        At(offset, 1);
        return uint64_t(offset) >= start_ + real_;
    }

private:
    static constexpr size_t WindowBytes = 16 * BlockBytes;
    std::unique_ptr<DataFile> file_;
    uint64_t start_ = 0;
    Bytes window_;
    size_t real_ = 0;  // bytes of the window that came from the file
};

// The records of rows 1 to EntryCount, found as DecodeDirectory walks the
// dump: a length byte of 0 ends the records of a block, and the walk stops
// where the file ends.
std::vector<Bytes> RecordsOfRows(Program& program, int64_t dirLength) {
    std::vector<Bytes> records;
    DumpBytes dump(program);
    int64_t position = 0;
    while (position < dirLength && int(records.size()) < program.State.EntryCount) {
        const auto length = static_cast<unsigned char>(dump.At(position, 1)[0]);
        if (length == 0) {
            const int64_t block = position / BlockBytes * BlockBytes;
            if (dump.EndsBy(block)) break;
            position = block + BlockBytes;
            continue;
        }
        // A record may claim more bytes than the identifier it holds, or its
        // identifier run past its length byte: both are read as
        // DecodeDirectory reads them, within 33 + 255 bytes.
        records.push_back(dump.At(position, std::max<size_t>(length, RecordName + 255)));
        records.back().resize(std::max<size_t>(
            length, RecordName + static_cast<unsigned char>(records.back()[RecordNameLength])));
        position += length;
    }
    return records;
}

std::string_view IdentifierOf(std::string_view record) {
    return record.substr(RecordName, static_cast<unsigned char>(record[RecordNameLength]));
}

// The system use area of a record: within its length byte only.
std::string_view AreaOf(std::string_view record, uint8_t skip) {
    const auto length = static_cast<unsigned char>(record[0]);
    return SystemUseArea(record.substr(0, length), skip);
}

// Reads the CE areas that the entries of the rows lead to, with dump jobs.
void FollowContinuations(Program& program, std::vector<SystemUseEntries>& entries) {
    int dumps = 0;
    for (int round = 0; round < MaxContinuationRounds; ++round) {
        std::vector<uint32_t> blocks;
        for (SystemUseEntries& entry : entries) {
            if (!entry.Next) continue;
            const Continuation area = *entry.Next;
            // An area lies within one block.
            if (entry.Ended || area.Offset >= uint32_t(BlockBytes) ||
                area.Length > uint32_t(BlockBytes) - area.Offset) {
                entry.Next.reset();
                continue;
            }
            blocks.push_back(area.Block);
        }
        if (blocks.empty()) return;
        std::sort(blocks.begin(), blocks.end());
        blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());

        for (size_t first = 0; first < blocks.size();) {
            size_t last = first;
            while (last + 1 < blocks.size() && blocks[last + 1] - blocks[first] < MaxSpanBlocks) {
                ++last;
            }
            const uint32_t from = blocks[first];
            const uint32_t to = blocks[last];
            first = last + 1;
            if (dumps == MaxContinuationDumps) break;
            ++dumps;
            const int64_t length = (int64_t(to) - from + 1) * BlockBytes;
            // A job that fails leaves zeros, which hold no entry.
            RequestDirectoryDump(program, from, length);
            CheckForcedStop(program);
            DumpBytes dump(program);
            for (SystemUseEntries& entry : entries) {
                if (!entry.Next || entry.Next->Block < from || entry.Next->Block > to) continue;
                const Continuation area = *entry.Next;
                entry.Next.reset();
                const Bytes bytes =
                    dump.At((int64_t(area.Block) - from) * BlockBytes + area.Offset, area.Length);
                ReadSystemUse(bytes, entry);
            }
        }
        // Whatever the jobs could not take in is left unread.
        for (SystemUseEntries& entry : entries) {
            if (entry.Next && dumps == MaxContinuationDumps) entry.Next.reset();
        }
    }
}

bool IsRelocationDirectory(std::string_view identifier, const SystemUseEntries& entries) {
    for (std::string_view name : RelocationNames) {
        if (identifier == name || (entries.HasName && entries.Name == name)) return true;
    }
    return false;
}

// Rows of a Rock Ridge listing: names, sizes, relocations; sets hidden for
// the rows to leave out.
void ApplyRockRidge(Program& program, const std::vector<Bytes>& records,
                    std::vector<char>& hidden) {
    BrowserState& state = program.State;
    LongNameState& names = program.Names;
    std::vector<SystemUseEntries> entries(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        // A directory's record of itself holds nothing the listing shows.
        if (!IsSelfEntry(program.Table[int(i) + 1])) {
            ReadSystemUse(AreaOf(records[i], names.Skip), entries[i]);
        }
    }
    FollowContinuations(program, entries);

    bool root = false;
    for (size_t i = 0; i < records.size(); ++i) {
        const DirEntry& entry = program.Table[int(i) + 1];
        if (IsSelfEntry(entry)) root = entry.EntryExtent == names.RootExtent;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        DirEntry& entry = program.Table[int(i) + 1];
        const SystemUseEntries& found = entries[i];
        if (IsSelfEntry(entry)) continue;
        if (IsParentEntry(entry)) {
            if (found.ParentLink) {
                entry.EntryExtent = *found.ParentLink;
                entry.EntrySize = 0;
                names.LengthFromSelf.push_back(*found.ParentLink);
            }
            continue;
        }
        const std::string_view identifier = IdentifierOf(records[i]);
        if (found.Relocated ||
            (root && !IsFile(entry) && IsRelocationDirectory(identifier, found))) {
            hidden[i] = 1;
            continue;
        }
        if (found.ChildLink) {
            if (IsFile(entry)) {
                state.FileCount -= 1;
                state.FileBytes -= entry.EntrySize;
            }
            entry.EntryFlags = FlagDirectory;
            entry.EntryExtent = *found.ChildLink;
            entry.EntrySize = 0;
            names.LengthFromSelf.push_back(*found.ChildLink);
        } else if (IsFile(entry) && found.Zisofs) {
            state.FileBytes += int64_t(found.Zisofs->RealSize) - int64_t(entry.EntrySize);
            entry.EntrySize = found.Zisofs->RealSize;
        }
        entry.EntryName = found.HasName ? ShownRockRidgeName(*program.LongNames, found.Name)
                                        : ShownIdentifier(*program.LongNames, identifier);
        if (!IsFile(entry)) entry.EntryName += '\\';
    }
}

// Leaves out the hidden rows, keeping the order of the others; returns how
// many it left out.
int DropHiddenRows(Program& program, const std::vector<char>& hidden) {
    BrowserState& state = program.State;
    int kept = 0;
    for (int row = 1; row <= int(hidden.size()); ++row) {
        DirEntry& entry = program.Table[row];
        if (hidden[size_t(row) - 1]) {
            if (IsFile(entry)) {
                state.FileCount -= 1;
                state.FileBytes -= entry.EntrySize;
            }
            continue;
        }
        ++kept;
        if (kept != row) program.Table[kept] = std::move(entry);
    }
    const int dropped = int(hidden.size()) - kept;
    state.EntryCount = kept;
    return dropped;
}

}  // namespace

int64_t VolumeDumpLengthOf(const Program& program) {
    return program.LongNames != nullptr ? LongVolumeDumpLength : VolumeDumpLength;
}

void NoteJolietRoot(Program& program) {
    LongNameState& names = program.Names;
    names.HasJoliet = false;
    DumpBytes dump(program);
    for (int block = 17; block < 24; ++block) {
        const Bytes descriptor = dump.At(DumpOfBlock16 + (block - 16) * BlockBytes, BlockBytes);
        const auto type = static_cast<unsigned char>(descriptor[0]);
        if (descriptor.compare(DescriptorId, 5, "CD001") != 0 || type == SetTerminator) return;
        const std::string_view escapes = std::string_view(descriptor).substr(DescriptorEscapes, 3);
        if (type != SupplementaryDescriptor || !IsJolietEscape(escapes)) continue;
        const std::string_view record =
            std::string_view(descriptor).substr(DescriptorRoot, MinRecordBytes);
        if (static_cast<unsigned char>(record[0]) < MinRecordBytes ||
            !(static_cast<unsigned char>(record[RecordFlags]) & RecordFlagDirectory)) {
            continue;
        }
        names.HasJoliet = true;
        names.JolietExtent = Le32At(record, RecordExtent);
        names.JolietBlocks =
            int32_t((uint64_t(Le32At(record, RecordSize)) + BlockBytes - 1) / BlockBytes);
        return;
    }
}

RootLocation ChooseNameTree(Program& program, RootLocation primaryRoot, Bytes& failure) {
    LongNameState& names = program.Names;
    Bytes self;
    {
        DumpBytes dump(program);
        self = dump.At(0, RecordName + 255);
    }
    const auto length = static_cast<unsigned char>(self[0]);
    const bool isSelf = length >= MinRecordBytes && IdentifierOf(self) == Bytes(1, '\0');
    if (isSelf) {
        if (const auto skip = SystemUseSkip(AreaOf(self, 0))) {
            names.Tree = NameTree::RockRidge;
            names.Skip = *skip;
            names.RootExtent = primaryRoot.Extent;
            return primaryRoot;
        }
    }
    if (names.HasJoliet) {
        const Bytes jolietFailure =
            RequestRootDump(program, names.JolietExtent, names.JolietBlocks);
        if (failure.empty()) failure = jolietFailure;
        names.Tree = NameTree::Joliet;
        names.RootExtent = names.JolietExtent;
        return {names.JolietExtent, names.JolietBlocks};
    }
    names.Tree = NameTree::Recorded;
    names.RootExtent = primaryRoot.Extent;
    return primaryRoot;
}

int ShowLongNames(Program& program, int64_t dirLength) {
    LongNameState& names = program.Names;
    names.LengthFromSelf.clear();
    const std::vector<Bytes> records = RecordsOfRows(program, dirLength);
    std::vector<char> hidden(records.size(), 0);
    if (names.Tree == NameTree::RockRidge) {
        ApplyRockRidge(program, records, hidden);
    } else {
        for (size_t i = 0; i < records.size(); ++i) {
            DirEntry& entry = program.Table[int(i) + 1];
            if (IsSelfEntry(entry) || IsParentEntry(entry)) continue;
            const std::string_view identifier = IdentifierOf(records[i]);
            entry.EntryName = names.Tree == NameTree::Joliet
                                  ? ShownJolietName(*program.LongNames, identifier)
                                  : ShownIdentifier(*program.LongNames, identifier);
            if (!IsFile(entry)) entry.EntryName += '\\';
        }
    }
    // Rows past the records found (none, as DecodeDirectory walks the same
    // way) keep their names.
    hidden.resize(size_t(program.State.EntryCount), 0);
    return DropHiddenRows(program, hidden);
}

int64_t DirectoryLengthToDump(Program& program, uint32_t extent, int64_t size) {
    const std::vector<uint32_t>& unknown = program.Names.LengthFromSelf;
    if (program.LongNames == nullptr ||
        std::find(unknown.begin(), unknown.end(), extent) == unknown.end()) {
        return size;
    }
    RequestDirectoryDump(program, extent, BlockBytes);
    CheckForcedStop(program);
    DumpBytes dump(program);
    const Bytes self = dump.At(0, MinRecordBytes);
    if (static_cast<unsigned char>(self[0]) >= MinRecordBytes &&
        IdentifierOf(self) == Bytes(1, '\0')) {
        return Le32At(self, RecordSize);
    }
    return BlockBytes;
}

Bytes ShownRockRidgeName(TextEncoding& encoding, std::string_view name) {
    if (IsAscii(name) || !IsUtf8(name)) return Bytes(name);
    return encoding.ShiftJisOfUtf8(name);
}

Bytes ShownJolietName(TextEncoding& encoding, std::string_view ucs2) {
    const std::string utf8 = JolietName(ucs2);
    return IsAscii(utf8) ? utf8 : encoding.ShiftJisOfUtf8(utf8);
}

Bytes ShownIdentifier(TextEncoding& encoding, std::string_view identifier) {
    if (IsAscii(identifier) || !IsUtf8(identifier)) return Bytes(identifier);
    return encoding.ShiftJisOfUtf8(identifier);
}

}  // namespace orblis
