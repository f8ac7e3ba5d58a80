#include "reader/jobs/RunJobs.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "reader/disc/RecordedName.h"
#include "reader/disc/Zisofs.h"
#include "reader/edge/CopyRange.h"
#include "reader/edge/LineError.h"
#include "reader/edge/TargetFile.h"
#include "reader/jobs/CdxaCopy.h"
#include "reader/jobs/SafeName.h"

namespace kelvar {
namespace {

constexpr int64_t BlockBytes = 2048;

// A range of the disc that a line asks for, checked.
using Range = DiscRange;

// The line's range on the disc. Throws LineError for a range that cannot be,
// or, except for the dump, that runs past the end ("range past the end of the
// disc", or what the disc says lies there: "range lies in audio track 2");
// dumpPastEnd is set for a dump that does and cut to what lies on the disc.
Range CheckedRange(const JobLine& line, const Disc& disc, bool dump, bool& dumpPastEnd) {
    const uint64_t size = disc.Size();
    // An empty range reads nothing, so where it would begin does not matter:
    // some writers give empty files an extent far past the end of the disc.
    if (line.Count == 0) return {};
    if (line.Start < 0) throw LineError("negative start offset");
    if (line.Count < 0) throw LineError("negative byte count");
    const uint64_t start = static_cast<uint64_t>(line.Start);
    const uint64_t count = static_cast<uint64_t>(line.Count);
    const uint64_t present = start >= size ? 0 : std::min(count, size - start);
    if (present < count) {
        if (!dump) {
            throw LineError(
                disc.Outside(start + present).value_or("range past the end of the disc"));
        }
        dumpPastEnd = true;
    }
    return {start, present};
}

}  // namespace

bool Continues(const JobLine& previous, const JobLine& next) {
    if (next.Target != previous.Target || next.Target == DumpFileName) return false;
    if (previous.Start < 0 || previous.Count <= 0 || previous.Count % BlockBytes != 0) return false;
    // Both are at most INT64_MAX and the count a whole number of blocks, so
    // neither the sum nor its rounding can overflow.
    const uint64_t end =
        static_cast<uint64_t>(previous.Start) + static_cast<uint64_t>(previous.Count);
    const uint64_t rounded = (end + BlockBytes - 1) / BlockBytes * BlockBytes;
    return next.Start >= 0 && next.Count >= 0 && static_cast<uint64_t>(next.Start) == rounded;
}

std::string TargetName(const std::string& target, const RecordedFile& recorded) {
    if (recorded.Name) {
        if (!IsUsableName(*recorded.Name)) throw LineError("unsafe file name");
        return *recorded.Name;
    }
    if (target == DumpFileName) return target;
    auto safe = SafeName(target);
    if (!safe) throw LineError("unsafe file name");
    return std::move(*safe);
}

namespace {

// Writes the ranges of lines (or the file they hold compressed) into a file
// that is not yet named, and completes it. dumpPastEnd is set for a dump
// whose range runs past the end of the disc, of which it holds what is there.
std::unique_ptr<TargetFile> WriteTarget(Disc& disc, std::span<const JobLine> lines,
                                        const std::string& name, const RecordedFile& recorded,
                                        Pace& pace, bool& dumpPastEnd) {
    const bool dump = lines.front().Target == DumpFileName;
    std::vector<Range> ranges;
    if (!recorded.Compressed) {
        for (const JobLine& line : lines)
            ranges.push_back(CheckedRange(line, disc, dump, dumpPastEnd));
    }
    // The dump is scratch, rewritten on every directory move and deleted at the
    // end; copies are the user's files and wait for the disk.
    auto file = std::make_unique<TargetFile>(name, !dump);
    if (recorded.Compressed) {
        CopyZisofs(disc, *recorded.Compressed, file->Fd(), pace);
    } else if (!dump && MarkedForm2(recorded)) {
        CopyCdxa(disc, ranges, recorded.Xa, file->Fd(), pace);
    } else {
        try {
            uint64_t at = 0;
            for (const Range& range : ranges) {
                CopyRange(disc, range.Start, range.Count, file->Fd(), at, pace);
                at += range.Count;
            }
        } catch (const Form2Sector&) {
            // Form 2 sectors that the record does not mark (or no record):
            // the file is one of them all the same, and copied as such.
            if (dump || !WholeSectors(ranges)) throw;
            file = std::make_unique<TargetFile>(name, true);
            CopyCdxa(disc, ranges, recorded.Xa, file->Fd(), pace);
        }
    }
    if (recorded.Modified) file->SetModificationTime(*recorded.Modified);
    file->Complete();
    return file;
}

}  // namespace

std::unique_ptr<TargetFile> WriteCopy(Disc& disc, std::span<const JobLine> lines,
                                      const std::string& name, const RecordedFile& recorded,
                                      Pace& pace) {
    bool dumpPastEnd = false;
    return WriteTarget(disc, lines, name, recorded, pace, dumpPastEnd);
}

FileIdentity RunTarget(Disc& disc, std::span<const JobLine> lines, const std::string& name,
                       const RecordedFile& recorded, const ReplaceCheck& check, Pace& pace) {
    bool dumpPastEnd = false;
    const FileIdentity made =
        WriteTarget(disc, lines, name, recorded, pace, dumpPastEnd)->Commit(check);
    if (dumpPastEnd) {
        throw ImageCutShort("the image is cut short: it ends at byte " +
                            std::to_string(disc.Size()));
    }
    return made;
}

void RunTarget(Disc& disc, std::span<const JobLine> lines, Pace& pace) {
    RunTarget(disc, lines, TargetName(lines.front().Target, {}), {}, {}, pace);
}

}  // namespace kelvar
