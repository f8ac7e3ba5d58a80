/*
 * Remembers which file each written run became and refuses a run that would replace one made from
 * other ranges. CheckFor or CheckNow leads to Check, which looks the existing file up with Find
 * and notes it in replaced_. Wrote then drops that record, along with any stale one under the new
 * file's own identity, and stores the new one. Packed decides whether the record goes into the
 * slot table or into others_; Find and Erase look in both. The table probes linearly with
 * wrap-around, so Insert, Find and Erase must agree on Home and on a free slot ending a search.
 */
#include "reader/output/WrittenTargets.h"

#include "reader/edge/KeptFiles.h"
#include "reader/edge/LineError.h"
#include "reader/jobs/SafeName.h"

namespace kelvar {
namespace {

// Reads the first line without a test, so a run must hold at least one line.
bool IsDump(const TargetRun& run) { return run.Lines.front().Target == DumpFileName; }

constexpr int64_t Block = 2048;
// Slots held at most: fifteen in sixteen. Searches run longer then, but a
// search is made once a file, and inode numbers, made one after another, are
// spread evenly by Home.
size_t Limit(size_t slots) { return slots / 16 * 15; }

}  // namespace

void WrittenTargets::Reserve(uint64_t targets) {
    // A bound for the table of a job of any length: each slot is 16 bytes.
    const uint64_t wanted = std::min<uint64_t>(targets, uint64_t{1} << 32) / 15 * 16 + 16;
    // For 1000000 targets this asks for 1066672 slots, whose Limit is 1000005, so that many
    // inserts cause no growth. A table already large enough is left alone.
    if (wanted > slots_.size()) Grow(static_cast<size_t>(wanted));
}

// Copying stops when Held is full, which keeps the index in bounds. Unused places stay zero, so
// the defaulted comparison of two Ranges depends only on what was copied.
WrittenTargets::Ranges WrittenTargets::RangesOf(const TargetRun& run) {
    Ranges ranges;
    for (const JobLine& line : run.Lines) {
        if (ranges.Count == ranges.Held.size()) break;
        ranges.Held[ranges.Count++] = {line.Start, line.Count};
    }
    return ranges;
}

// Reverses Packed. The block is widened to 64 bits before the multiplication, since a 32-bit
// product would overflow from block 2097152 on.
WrittenTargets::Written WrittenTargets::Unpacked(const Slot& slot) {
    Written written{slot.Line, {}};
    written.Asked.Held[0] = {int64_t{slot.Block} * Block, slot.Count};
    written.Asked.Count = 1;
    return written;
}

std::optional<WrittenTargets::Slot> WrittenTargets::Packed(const FileIdentity& made,
                                                           const Written& written) const {
    const auto [start, count] = written.Asked.Held[0];
    const bool fits = (!device_ || *device_ == made.Device) && made.Inode <= UINT32_MAX &&
                      written.FirstLine > 0 && written.FirstLine <= UINT32_MAX &&
                      written.Asked.Count == 1 && start >= 0 && start % Block == 0 &&
                      start / Block <= UINT32_MAX && count >= 0 && count <= UINT32_MAX;
    if (!fits) return std::nullopt;
    return Slot{static_cast<uint32_t>(made.Inode), static_cast<uint32_t>(written.FirstLine),
                static_cast<uint32_t>(start / Block), static_cast<uint32_t>(count)};
}

size_t WrittenTargets::Home(uint32_t inode) const {
    // Inode numbers come in runs; a multiplication spreads them over the
    // slots.
    const uint64_t mixed = (uint64_t{inode} * 0x9E3779B97F4A7C15u) >> 32;
    // Scales the 32-bit mixed value to an index, so the slot count need not be a power of two:
    // 2^31 with 32 slots gives 16. The table must not be empty when the result is used as an
    // index.
    return static_cast<size_t>((mixed * slots_.size()) >> 32);
}

// Home depends on the slot count, so the files are inserted anew rather than copied in place. The
// count restarts at zero because Insert counts each one again.
void WrittenTargets::Grow(size_t slots) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
    used_ = 0;
    for (const Slot& slot : old) {
        if (slot.Line != 0) Insert(slot);
    }
}

void WrittenTargets::Insert(const Slot& slot) {
    // Growth comes before Home, whose result depends on the size. An empty table has a limit of 0,
    // so the first insert makes 16 slots; the sixteenth file doubles them to 32. The slots left
    // free are what ends the probing loops. No duplicate is looked for here: Wrote erases the
    // identity beforehand.
    if (used_ + 1 > Limit(slots_.size())) Grow(std::max<size_t>(slots_.size() * 2, 16));
    size_t at = Home(slot.Inode);
    while (slots_[at].Line != 0) at = at + 1 == slots_.size() ? 0 : at + 1;
    slots_[at] = slot;
    ++used_;
}

std::optional<WrittenTargets::Written> WrittenTargets::Find(const FileIdentity& file) const {
    if (device_ && *device_ == file.Device && file.Inode <= UINT32_MAX && !slots_.empty()) {
        for (size_t at = Home(static_cast<uint32_t>(file.Inode)); slots_[at].Line != 0;
             at = at + 1 == slots_.size() ? 0 : at + 1) {
            if (slots_[at].Inode == file.Inode) return Unpacked(slots_[at]);
        }
    }
    // A file on the table's device may still be here, because its range or line did not fit a
    // slot.
    if (const auto whole = others_.find(file); whole != others_.end()) return whole->second;
    return std::nullopt;
}

void WrittenTargets::Erase(const FileIdentity& file) {
    others_.erase(file);
    if (!device_ || *device_ != file.Device || file.Inode > UINT32_MAX || slots_.empty()) return;
    size_t at = Home(static_cast<uint32_t>(file.Inode));
    while (slots_[at].Line != 0 && slots_[at].Inode != file.Inode) {
        at = at + 1 == slots_.size() ? 0 : at + 1;
    }
    if (slots_[at].Line == 0) return;
    // The slots after it that a search from their home would pass through
    // this one to reach move back into it, so that no search stops short.
    size_t hole = at;
    for (size_t next = at + 1 == slots_.size() ? 0 : at + 1; slots_[next].Line != 0;
         next = next + 1 == slots_.size() ? 0 : next + 1) {
        const size_t home = Home(slots_[next].Inode);
        // True when the file's home lies after the hole and no later than next, going round the
        // end. Such a file is still reachable and stays. With 16 slots, hole 14 and next 1, a home
        // of 15 stays, but a home of 13 moves into slot 14.
        const bool between =
            hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (between) continue;
        slots_[hole] = slots_[next];
        hole = next;
    }
    // Only the last hole is cleared, since the earlier ones have been filled by the moves.
    slots_[hole] = Slot{};
    --used_;
}

ReplaceCheck WrittenTargets::CheckFor(const std::string& name, const TargetRun& run) {
    // A file noted for an earlier run must not be erased on behalf of this one. If the check is
    // not called, replaced_ stays empty and Wrote has nothing to drop for it.
    replaced_.reset();
    return [this, &name, &run](const FileStatus& existing) { Check(existing, name, run); };
}

void WrittenTargets::CheckNow(const std::string& name, const TargetRun& run) {
    if (const std::optional<FileStatus> existing = StatusAt(name)) Check(*existing, name, run);
}

void WrittenTargets::Check(const FileStatus& existing, const std::string& name,
                           const TargetRun& run) {
    // Comes before the dump test, so that the dump cannot replace a kept file either.
    if (const auto why = WhyKept(existing)) throw LineError(*why);
    // The dump is scratch, written afresh by every line that asks for it.
    if (IsDump(run)) return;
    replaced_ = existing.Identity;
    const std::optional<Written> earlier = Find(*replaced_);
    if (!earlier || earlier->Asked == RangesOf(run)) return;
    throw LineError("would replace " + name + ", written by line " +
                    std::to_string(earlier->FirstLine));
}

void WrittenTargets::Wrote(const FileIdentity& made, const TargetRun& run) {
    // The replaced file's record goes first, as its inode number may come back for another file
    // and would then cause a false refusal.
    if (replaced_) Erase(*replaced_);
    replaced_.reset();
    if (IsDump(run)) return;
    // An older record under the same identity would otherwise stay beside the new one, and Find
    // could return the wrong line.
    Erase(made);
    const Written written{run.FirstLine, RangesOf(run)};
    if (const std::optional<Slot> slot = Packed(made, written)) {
        // The first file packed fixes the device. Later ones pass Packed only if they match it, so
        // this assignment does not change it again.
        device_ = made.Device;
        Insert(*slot);
    } else {
        others_[made] = written;
    }
}

}  // namespace kelvar
