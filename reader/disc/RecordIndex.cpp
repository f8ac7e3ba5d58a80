#include "reader/disc/RecordIndex.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "format/RecordFields.h"
#include "reader/disc/RecordedName.h"
#include "reader/disc/RecordingTime.h"
#include "reader/disc/VolumeDescriptors.h"
#include "reader/jobs/SafeName.h"

namespace kelvar {

using namespace format;

namespace {

constexpr uint64_t BlockBytes = 2048;

// What a table beside the records holds for record, if anything; the table is
// in the order of the records.
template <typename T>
const T* HeldFor(const std::vector<std::pair<uint32_t, T>>& table, uint32_t record) {
    const auto held = std::lower_bound(
        table.begin(), table.end(), record,
        [](const std::pair<uint32_t, T>& entry, uint32_t number) { return entry.first < number; });
    return held != table.end() && held->first == record ? &held->second : nullptr;
}
// A directory is read a piece at a time, so that one of any size costs no
// more memory than this; a record never crosses a block.
constexpr uint64_t PieceBytes = uint64_t{1} << 20;
// CE areas followed from one record: a chain that goes on longer loops.
constexpr int MaxContinuations = 8;
// What the CE areas of the records found may read beside the directories.
constexpr uint64_t ContinuationAllowance = uint64_t{64} << 20;

bool HasVersion(std::string_view name) {
    const size_t semicolon = name.rfind(';');
    return semicolon != std::string_view::npos && semicolon + 1 < name.size() &&
           name.find_first_not_of("0123456789", semicolon + 1) == std::string_view::npos;
}

bool IsAscii(std::u32string_view characters) {
    return std::all_of(characters.begin(), characters.end(), [](char32_t c) { return c < 0x80; });
}

}  // namespace

std::optional<uint32_t> ExtentOfStart(int64_t start) {
    if (start % static_cast<int64_t>(BlockBytes) != 0) return std::nullopt;
    const int64_t block = start / static_cast<int64_t>(BlockBytes);
    if (block < INT32_MIN || block > int64_t{UINT32_MAX}) return std::nullopt;
    return static_cast<uint32_t>(block);
}

void WantedExtents::Add(const JobLine& line) {
    if (line.Target == DumpFileName) return;
    const auto extent = ExtentOfStart(line.Start);
    if (!extent) return;
    // Lines of one file in a row share a block or follow each other: only a
    // new block is held.
    if (!blocks_.empty() && blocks_.back() == *extent) return;
    if (!blocks_.empty() && blocks_.back() > *extent) sorted_ = false;
    blocks_.push_back(*extent);
}

void WantedExtents::Sort() const {
    if (sorted_) return;
    std::sort(blocks_.begin(), blocks_.end());
    blocks_.erase(std::unique(blocks_.begin(), blocks_.end()), blocks_.end());
    blocks_.shrink_to_fit();
    sorted_ = true;
}

bool WantedExtents::Wants(uint32_t extent) const {
    Sort();
    return std::binary_search(blocks_.begin(), blocks_.end(), extent);
}

size_t WantedExtents::SlotOf(uint32_t extent) const {
    Sort();
    return static_cast<size_t>(std::lower_bound(blocks_.begin(), blocks_.end(), extent) -
                               blocks_.begin());
}

size_t WantedExtents::Size() const {
    Sort();
    return blocks_.size();
}

RecordIndex::RecordIndex(Disc& disc, WantedExtents wanted, Limits limits)
    : disc_(disc), limits_(limits), wanted_(std::move(wanted)) {
    if (limits_.TotalBytes == 0) limits_.TotalBytes = disc_.Size() + ContinuationAllowance;
    first_.assign(wanted_.Size(), None);
}

RecordIndex::RecordIndex(Disc& disc, std::span<const JobLine> lines, Limits limits)
    : disc_(disc), limits_(limits) {
    for (const JobLine& line : lines) wanted_.Add(line);
    if (limits_.TotalBytes == 0) limits_.TotalBytes = disc_.Size() + ContinuationAllowance;
    first_.assign(wanted_.Size(), None);
}

std::optional<std::string> RecordIndex::ReadBytes(uint64_t offset, uint64_t count) {
    const uint64_t size = disc_.Size();
    if (offset >= size) return std::nullopt;
    count = std::min(count, size - offset);
    if (bytesRead_ + count > limits_.TotalBytes) return std::nullopt;
    bytesRead_ += count;
    std::string bytes(static_cast<size_t>(count), '\0');
    size_t got = 0;
    try {
        while (got < bytes.size()) {
            const size_t read = disc_.Read(offset + got, bytes.data() + got, bytes.size() - got);
            if (read == 0) break;
            got += read;
        }
    } catch (const DiscError&) {
        // A directory that cannot be read holds no record that can be found.
    }
    bytes.resize(got);
    return bytes;
}

void RecordIndex::Start() {
    started_ = true;
    const DescriptorSet set = WalkDescriptors(
        [this](uint64_t block) {
            return ReadBytes(block * BlockBytes, BlockBytes).value_or(std::string());
        },
        FirstDescriptorBlock);
    const auto queueRoot = [this](Tree& tree, std::optional<uint64_t> block) {
        if (!block) return;
        const auto descriptor = ReadBytes(*block * BlockBytes, BlockBytes);
        if (!descriptor || descriptor->size() < DescriptorRoot + MinRecordBytes) return;
        const std::string_view record = std::string_view(*descriptor).substr(DescriptorRoot);
        tree.Pending.push_back({Le32At(record, RecordExtent), Le32At(record, RecordSize)});
        tree.Present = true;
    };
    queueRoot(primary_, set.PrimaryBlock);
    queueRoot(joliet_, set.JolietBlock);
    // The root says whether the primary tree has Rock Ridge names, and so
    // which tree orblis names files from.
    Step(primary_);
}

bool RecordIndex::Step(Tree& tree) {
    while (!tree.Exhausted && !tree.Pending.empty()) {
        const Directory directory = tree.Pending.front();
        tree.Pending.pop_front();
        if (!tree.Read.insert(directory.Extent).second) continue;
        if (tree.DirectoriesRead >= limits_.Directories) break;
        const bool root = tree.DirectoriesRead == 0;
        tree.AfterMultiExtent = false;
        ++tree.DirectoriesRead;
        ++directoriesRead_;
        const uint64_t size = std::min<uint64_t>(directory.Size, limits_.DirectoryBytes);
        for (uint64_t base = 0; base < size; base += PieceBytes) {
            const auto piece = ReadBytes(uint64_t{directory.Extent} * BlockBytes + base,
                                         std::min(PieceBytes, size - base));
            if (!piece) break;
            IndexPiece(tree, directory, *piece, base, root && base == 0);
            if (piece->size() < std::min(PieceBytes, size - base)) break;
        }
        return true;
    }
    tree.Exhausted = true;
    return false;
}

void RecordIndex::IndexPiece(Tree& tree, const Directory& directory, std::string_view piece,
                             uint64_t base, bool root) {
    uint64_t at = 0;
    while (at < piece.size()) {
        const auto length = static_cast<uint8_t>(piece[at]);
        const uint64_t nextBlock = (at / BlockBytes + 1) * BlockBytes;
        // A length byte of 0 ends the records of a block; a record too short
        // to be one, or running past the directory, ends them too.
        if (length < MinRecordBytes || at + length > piece.size()) {
            at = nextBlock;
            continue;
        }
        const std::string_view record = piece.substr(at, length);
        const uint64_t offset = base + at;
        at += length;
        const auto nameLength = static_cast<uint8_t>(record[RecordNameLength]);
        if (RecordName + nameLength > record.size()) continue;
        const std::string_view name = record.substr(RecordName, nameLength);
        if (nameLength == 1 && (name[0] == '\0' || name[0] == '\1')) {
            if (root && offset == 0 && name[0] == '\0' && tree.Kind == TreeKind::Primary) {
                if (const auto skip = SystemUseSkip(SystemUseArea(record, 0))) {
                    tree.Skip = *skip;
                    tree.RockRidge = true;
                }
            }
            continue;
        }
        const uint32_t extent = Le32At(record, RecordExtent);
        const auto flags = static_cast<uint8_t>(record[RecordFlags]);
        if (flags & RecordFlagDirectory) {
            tree.Pending.push_back({extent, Le32At(record, RecordSize)});
        } else if (wanted_.Wants(extent) && records_.size() < limits_.Records) {
            IndexFile(tree, record, extent, directory.Extent, offset);
        }
        tree.AfterMultiExtent = !(flags & RecordFlagDirectory) && (flags & RecordFlagMultiExtent);
    }
}

SystemUseEntries RecordIndex::EntriesOf(const Tree& tree, std::string_view record) {
    SystemUseEntries entries;
    ReadSystemUse(SystemUseArea(record, tree.Skip), entries);
    for (int hop = 0; hop < MaxContinuations && entries.Next && !entries.Ended; ++hop) {
        const Continuation area = *entries.Next;
        entries.Next.reset();
        // A continuation area lies within one block.
        if (area.Offset >= BlockBytes || area.Length > BlockBytes - area.Offset) break;
        const auto bytes = ReadBytes(uint64_t{area.Block} * BlockBytes + area.Offset, area.Length);
        if (!bytes) break;
        ReadSystemUse(*bytes, entries);
    }
    return entries;
}

void RecordIndex::IndexFile(Tree& tree, std::string_view record, uint32_t extent,
                            uint32_t directory, uint64_t offset) {
    const auto identifierLength = static_cast<uint8_t>(record[RecordNameLength]);
    Indexed file{};
    const auto number = static_cast<uint32_t>(records_.size());
    file.IdentifierLength = identifierLength;
    file.Length = static_cast<uint8_t>(record.size());
    file.MultiExtent = (static_cast<uint8_t>(record[RecordFlags]) & RecordFlagMultiExtent) != 0;
    if (file.MultiExtent || tree.AfterMultiExtent) {
        places_.emplace_back(number, Place{directory, static_cast<uint32_t>(offset)});
    }
    std::memcpy(file.Stamp, record.data() + RecordStamp, sizeof file.Stamp);
    file.Joliet = tree.Kind == TreeKind::Joliet;
    file.Rock = static_cast<uint8_t>(FileKind::Regular);
    std::string names(record.substr(RecordName, identifierLength));
    if (tree.Kind == TreeKind::Primary && tree.RockRidge) {
        const SystemUseEntries entries = EntriesOf(tree, record);
        if (entries.HasName) {
            file.HasRockRidgeName = true;
            file.RockRidgeLength = static_cast<uint16_t>(entries.Name.size());
            names += entries.Name;
        }
        const FileKind kind = KindOf(entries);
        file.Rock = static_cast<uint8_t>(kind);
        if (kind == FileKind::SymbolicLink) {
            links_.emplace_back(number, static_cast<uint16_t>(entries.LinkTarget.size()));
            names += entries.LinkTarget;
        }
        file.HasZisofs = entries.Zisofs.has_value();
        if (entries.Zisofs) {
            zisofs_.emplace_back(number, Compressed{*entries.Zisofs, Le32At(record, RecordSize)});
        }
    }
    if (std::string_view(names_).substr(lastNames_, lastNamesLength_) != names) {
        lastNames_ = static_cast<uint32_t>(names_.size());
        lastNamesLength_ = static_cast<uint32_t>(names.size());
        names_ += names;
    }
    file.Names = lastNames_;
    if (const auto xa = ReadXaAttributes(SystemUseArea(record, 0))) {
        file.HasXa = true;
        xa_.emplace_back(number, *xa);
    }
    // The records of a block are kept in the order they are met.
    uint32_t* link = &first_[wanted_.SlotOf(extent)];
    while (*link != None) link = &records_[*link].Next;
    *link = static_cast<uint32_t>(records_.size());
    file.Next = None;
    records_.push_back(file);
}

std::string_view RecordIndex::NameOf(const Indexed& file, size_t skip, size_t length) const {
    return std::string_view(names_).substr(file.Names + skip, length);
}

const RecordIndex::Indexed* RecordIndex::Match(uint32_t extent, std::span<const JobLine> target,
                                               RecordedFile& recorded) const {
    if (!wanted_.Wants(extent)) return nullptr;
    const JobLine& first = target.front();
    const std::string_view shown = first.Target;
    for (uint32_t at = first_[wanted_.SlotOf(extent)]; at != None; at = records_[at].Next) {
        const Indexed& file = records_[at];
        const std::string_view identifier = NameOf(file, 0, file.IdentifierLength);
        recorded = RecordedFile{};
        recorded.Found = true;
        recorded.Modified = RecordingTime(file.Stamp);
        if (file.HasXa) {
            if (const XaAttributes* xa = HeldFor(xa_, at)) recorded.Xa = *xa;
        }
        if (file.Joliet) {
            const std::u32string name = WithoutVersion(Utf16Characters(identifier));
            if (!ShownAs(name, shown)) continue;
            recorded.Name = Utf8Of(name);
            return &file;
        }
        bool rockRidge = false;
        if (file.HasRockRidgeName) {
            const std::string name(NameOf(file, file.IdentifierLength, file.RockRidgeLength));
            const auto characters = Utf8Characters(name);
            // A name that is no UTF-8 is shown as the bytes it is.
            rockRidge = characters ? ShownAs(*characters, shown) : shown == name;
            if (rockRidge) {
                recorded.Name = characters ? name : ShiftJisToUtf8(name).value_or(name);
                recorded.Kind = static_cast<FileKind>(file.Rock);
                if (const uint16_t* length = HeldFor(links_, at)) {
                    recorded.LinkTarget = std::string(
                        NameOf(file, file.IdentifierLength + file.RockRidgeLength, *length));
                }
                // Only with --long-names does orblis ask for a zisofs file by
                // its name at its real size.
                const Compressed* zisofs = file.HasZisofs ? HeldFor(zisofs_, at) : nullptr;
                if (zisofs && target.size() == 1 &&
                    static_cast<uint64_t>(first.Count) == zisofs->Entry.RealSize) {
                    recorded.Compressed =
                        ZisofsFile{uint64_t{extent} * BlockBytes, zisofs->Size, zisofs->Entry};
                    return &file;
                }
            }
        }
        // The identifier as it stands is the name orblis shows without
        // --long-names; the copy then keeps the name it has always had, and
        // the record is what ISO 9660 says it is.
        if (shown == identifier) {
            recorded.Name.reset();
            recorded.Kind = FileKind::Regular;
            recorded.LinkTarget.clear();
            return &file;
        }
        if (rockRidge) return &file;
        const auto characters = Utf8Characters(identifier);
        if (characters && !IsAscii(*characters) && ShownAs(*characters, shown)) {
            std::u32string name = WithoutVersion(*characters);
            if (name.ends_with(U'.')) name.pop_back();
            recorded.Name = Utf8Of(name);
            return &file;
        }
    }
    recorded = RecordedFile{};
    return nullptr;
}

const RecordIndex::Indexed* RecordIndex::Locate(std::span<const JobLine> target,
                                                RecordedFile& recorded) {
    recorded = RecordedFile{};
    const auto extent = ExtentOfStart(target.front().Start);
    if (!extent || !wanted_.Wants(*extent)) return nullptr;
    if (!started_) {
        // Most blocks wanted are the extent of one record: held at once,
        // the records need no room to grow into.
        const uint64_t held = std::min<uint64_t>(wanted_.Size(), limits_.Records);
        records_.reserve(held);
        // And room for names of 16 bytes each, so that they seldom move: a
        // string that grows by doubling holds the old and the new at once.
        names_.reserve(held * 16);
        Start();
    }
    // orblis names files from the Joliet tree only where the primary one has
    // no Rock Ridge names, and a name with a version suffix is an ISO 9660
    // identifier: the other tree is walked first only for a name that may be
    // a Joliet one.
    const bool jolietFirst =
        !primary_.RockRidge && joliet_.Present && !HasVersion(target.front().Target);
    for (Tree* tree :
         jolietFirst ? std::array{&joliet_, &primary_} : std::array{&primary_, &joliet_}) {
        do {
            if (const Indexed* file = Match(*extent, target, recorded)) return file;
        } while (Step(*tree));
    }
    return nullptr;
}

RecordedFile RecordIndex::Find(std::span<const JobLine> target) {
    RecordedFile recorded;
    Locate(target, recorded);
    return recorded;
}

bool RecordIndex::SameFile(const JobLine& previous, const JobLine& next) {
    RecordedFile ignored;
    const Indexed* first = Locate(std::span(&previous, 1), ignored);
    if (first == nullptr || !first->MultiExtent) return false;
    // Copied: a later search may move the records.
    const Indexed before = *first;
    const Place* held = HeldFor(places_, static_cast<uint32_t>(first - records_.data()));
    if (held == nullptr) return false;
    const Place place = *held;
    const Indexed* second = Locate(std::span(&next, 1), ignored);
    if (second == nullptr || second->Joliet != before.Joliet) return false;
    // A record that follows one with the multi-extent flag has its place
    // held; one that has none follows no such record.
    const Place* after = HeldFor(places_, static_cast<uint32_t>(second - records_.data()));
    if (after == nullptr || after->Directory != place.Directory) return false;
    // The next record follows in the same block, or begins the next block
    // when this one had no room left for it.
    const uint64_t end = uint64_t{place.Offset} + before.Length;
    const uint64_t nextBlock = (end + BlockBytes - 1) / BlockBytes * BlockBytes;
    return after->Offset == end || (after->Offset == nextBlock && after->Offset > end);
}

}  // namespace kelvar
