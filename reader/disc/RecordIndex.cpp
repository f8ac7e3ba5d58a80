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
constexpr size_t RootRecord = 156;  // in a volume descriptor
// CE areas followed from one record: a chain that goes on longer loops.
constexpr int MaxContinuations = 8;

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

void WantedExtents::Add(const JobLine& first) {
    if (all_ || first.Target == DumpFileName) return;
    const auto extent = ExtentOfStart(first.Start);
    if (!extent) return;
    blocks_.insert(*extent);
    if (blocks_.size() > MaxHeld) {
        all_ = true;
        blocks_ = {};
    }
}

RecordIndex::RecordIndex(Disc& disc, WantedExtents wanted, Limits limits)
    : disc_(disc), limits_(limits), wanted_(std::move(wanted)) {}

RecordIndex::RecordIndex(Disc& disc, std::span<const JobLine> lines, Limits limits)
    : disc_(disc), limits_(limits) {
    for (const JobLine& line : lines) wanted_.Add(line);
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
        if (!descriptor || descriptor->size() < RootRecord + MinRecordBytes) return;
        const std::string_view record = std::string_view(*descriptor).substr(RootRecord);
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
        ++tree.DirectoriesRead;
        ++directoriesRead_;
        const auto bytes = ReadBytes(uint64_t{directory.Extent} * BlockBytes,
                                     std::min<uint64_t>(directory.Size, limits_.DirectoryBytes));
        if (!bytes) continue;
        IndexDirectory(tree, *bytes, root);
        return true;
    }
    tree.Exhausted = true;
    return false;
}

void RecordIndex::IndexDirectory(Tree& tree, const std::string& bytes, bool root) {
    const std::string_view all(bytes);
    uint64_t at = 0;
    while (at < all.size()) {
        const auto length = static_cast<uint8_t>(all[at]);
        const uint64_t nextBlock = (at / BlockBytes + 1) * BlockBytes;
        // A length byte of 0 ends the records of a block; a record too short
        // to be one, or running past the directory, ends them too.
        if (length < MinRecordBytes || at + length > all.size()) {
            at = nextBlock;
            continue;
        }
        const std::string_view record = all.substr(at, length);
        at += length;
        const auto nameLength = static_cast<uint8_t>(record[RecordNameLength]);
        if (RecordName + nameLength > record.size()) continue;
        const std::string_view name = record.substr(RecordName, nameLength);
        if (nameLength == 1 && (name[0] == '\0' || name[0] == '\1')) {
            if (root && name[0] == '\0' && tree.Kind == TreeKind::Primary) {
                if (const auto skip = SystemUseSkip(SystemUseArea(record, 0))) {
                    tree.Skip = *skip;
                    tree.RockRidge = true;
                }
            }
            continue;
        }
        const uint32_t extent = Le32At(record, RecordExtent);
        if (static_cast<uint8_t>(record[RecordFlags]) & RecordFlagDirectory) {
            tree.Pending.push_back({extent, Le32At(record, RecordSize)});
        } else if (wanted_.Wants(extent) && recordsHeld_ < limits_.Records) {
            ++recordsHeld_;
            IndexFile(tree, record, extent);
        }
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

void RecordIndex::IndexFile(Tree& tree, std::string_view record, uint32_t extent) {
    Indexed file{
        tree.Kind,
        std::string(record.substr(RecordName, static_cast<uint8_t>(record[RecordNameLength]))),
        std::nullopt,
        {},
        Le32At(record, RecordSize),
        std::nullopt,
        ReadXaAttributes(SystemUseArea(record, 0))};
    std::memcpy(file.Stamp, record.data() + RecordStamp, sizeof file.Stamp);
    if (tree.Kind == TreeKind::Primary && tree.RockRidge) {
        SystemUseEntries entries = EntriesOf(tree, record);
        if (entries.HasName) file.RockRidgeName = std::move(entries.Name);
        file.Zisofs = entries.Zisofs;
    }
    records_[extent].push_back(std::move(file));
}

std::optional<RecordedFile> RecordIndex::Match(uint32_t extent,
                                               std::span<const JobLine> target) const {
    const auto found = records_.find(extent);
    if (found == records_.end()) return std::nullopt;
    const JobLine& first = target.front();
    const std::string_view shown = first.Target;
    for (const Indexed& file : found->second) {
        RecordedFile recorded;
        recorded.Modified = RecordingTime(file.Stamp);
        recorded.Xa = file.Xa;
        if (file.Kind == TreeKind::Joliet) {
            const std::u32string name = WithoutVersion(Utf16Characters(file.Identifier));
            if (!ShownAs(name, shown)) continue;
            recorded.Name = Utf8Of(name);
            return recorded;
        }
        bool rockRidge = false;
        if (file.RockRidgeName) {
            const std::string& name = *file.RockRidgeName;
            const auto characters = Utf8Characters(name);
            // A name that is no UTF-8 is shown as the bytes it is.
            rockRidge = characters ? ShownAs(*characters, shown) : shown == name;
            if (rockRidge) {
                recorded.Name = characters ? name : ShiftJisToUtf8(name).value_or(name);
                // Only with --long-names does orblis ask for a zisofs file by
                // its name at its real size.
                if (file.Zisofs && target.size() == 1 &&
                    static_cast<uint64_t>(first.Count) == file.Zisofs->RealSize) {
                    recorded.Compressed =
                        ZisofsFile{uint64_t{extent} * BlockBytes, file.Size, *file.Zisofs};
                    return recorded;
                }
            }
        }
        // The identifier as it stands is the name orblis shows without
        // --long-names; the copy then keeps the name it has always had.
        if (shown == file.Identifier) {
            recorded.Name.reset();
            return recorded;
        }
        if (rockRidge) return recorded;
        const auto characters = Utf8Characters(file.Identifier);
        if (characters && !IsAscii(*characters) && ShownAs(*characters, shown)) {
            std::u32string name = WithoutVersion(*characters);
            if (name.ends_with(U'.')) name.pop_back();
            recorded.Name = Utf8Of(name);
            return recorded;
        }
    }
    return std::nullopt;
}

RecordedFile RecordIndex::Find(std::span<const JobLine> target) {
    const auto extent = ExtentOfStart(target.front().Start);
    if (!extent || !wanted_.Wants(*extent)) return {};
    if (!started_) Start();
    // orblis names files from the Joliet tree only where the primary one has
    // no Rock Ridge names, and a name with a version suffix is an ISO 9660
    // identifier: the other tree is walked first only for a name that may be
    // a Joliet one.
    const bool jolietFirst =
        !primary_.RockRidge && joliet_.Present && !HasVersion(target.front().Target);
    for (Tree* tree :
         jolietFirst ? std::array{&joliet_, &primary_} : std::array{&primary_, &joliet_}) {
        do {
            if (auto recorded = Match(*extent, target)) return *recorded;
        } while (Step(*tree));
    }
    return {};
}

}  // namespace kelvar
