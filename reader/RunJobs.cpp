#include "reader/RunJobs.h"

#include <algorithm>

#include "reader/CopyRange.h"
#include "reader/LineError.h"
#include "reader/SafeName.h"
#include "reader/TargetFile.h"

namespace kelvar {

void RunJobLine(Disc& disc, const JobLine& line) {
    const bool dump = line.Target == DumpFileName;
    std::string name = line.Target;
    if (!dump) {
        auto safe = SafeName(line.Target);
        if (!safe) throw LineError("unsafe file name");
        name = std::move(*safe);
    }
    if (line.Start < 0) throw LineError("negative start offset");
    if (line.Count < 0) throw LineError("negative byte count");
    const uint64_t start = static_cast<uint64_t>(line.Start);
    const uint64_t count = static_cast<uint64_t>(line.Count);
    const uint64_t size = disc.Size();
    const uint64_t present = start >= size ? 0 : std::min(count, size - start);
    // An empty range that begins past the end lies past the end too.
    const bool pastEnd = start > size || present < count;
    const LineError pastEndError("range past the end of the disc");
    if (pastEnd && !dump) throw pastEndError;
    // The dump is scratch, rewritten on every directory move and deleted at the
    // end; copies are the user's files and wait for the disk.
    TargetFile target(name, !dump);
    CopyRange(disc, start, present, target.Fd());
    target.Commit();
    if (pastEnd) throw pastEndError;
}

}  // namespace kelvar
