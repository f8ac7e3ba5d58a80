#pragma once

// The lines of a job file cut into the runs that each make one target, as
// they are read: a line alone, or consecutive lines each of which continues
// the one before (Continues) and is the next extent of the same recorded file
// (a file recorded in several pieces, as the disc's records say: the
// sameFile question, which RecordIndex::SameFile answers). Lines that only
// look alike (one name, ranges that follow each other) are not joined.
//
// However many lines a run has, it is held in three at most: its first line,
// its last, and one line for all those between. Each line between is a whole
// number of blocks and begins where the line before it ended, so together
// they are one range of the disc, and the file that RunTarget makes of the
// three is byte for byte the file it would make of them all.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "reader/jobs/JobFile.h"

namespace kelvar {

struct TargetRun {
    std::vector<JobLine> Lines;  // one to three, as RunTarget takes them
    int64_t FirstLine = 0;       // the number of the run's first line in the job file
};

class TargetRuns {
public:
    // Whether next is the next extent of the file that previous is one of.
    using SameFile = std::function<bool(const JobLine& previous, const JobLine& next)>;

    TargetRuns(JobFileReader& lines, SameFile sameFile)
        : lines_(lines), sameFile_(std::move(sameFile)) {}

    // The next run into run; false once there is none. Throws what
    // JobFileReader::Next throws.
    bool Next(TargetRun& run);

private:
    JobFileReader& lines_;
    SameFile sameFile_;
    std::optional<JobLine> next_;  // the line read after the last run, which begins the next
    int64_t nextNumber_ = 0;
};

}  // namespace kelvar
