#pragma once

// Carrying out job lines against the disc.

#include <span>
#include <vector>

#include "reader/Disc.h"
#include "reader/JobFile.h"
#include "reader/Pace.h"

namespace kelvar {

// Whether next carries on the file that previous began, as the extents of a
// file recorded in several pieces lie on the disc: the same copy target,
// previous a whole number of blocks (one at least) and next starting where
// previous ended, rounded up to a whole block.
bool Continues(const JobLine& previous, const JobLine& next);

// The lines in order, cut into the runs that each make one target: a line
// alone, or consecutive lines each of which continues the one before.
std::vector<std::span<const JobLine>> SplitByTarget(std::span<const JobLine> lines);

// Reads the ranges of the lines of one target (a run of SplitByTarget) in
// order and writes them, one after the other, to the target: the dump file
// under its own name, any other target under its SafeName in the current
// directory, written atomically (TargetFile). A line of no bytes makes an empty
// file wherever its range would begin. Every other range must lie on the disc;
// the dump file alone is still written with the part of its range that does,
// before the line fails. The bytes move at pace (CopyRange). Throws LineError
// or DiscError with the reason the target failed; an existing file of its name
// is then left as it was (the dump file excepted, as just said).
void RunTarget(Disc& disc, std::span<const JobLine> lines, Pace& pace = FreePace());

}  // namespace kelvar
