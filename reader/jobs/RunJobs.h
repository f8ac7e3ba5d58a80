#pragma once

// Carrying out job lines against the disc.

#include <memory>
#include <span>
#include <string>

#include "reader/disc/RecordIndex.h"
#include "reader/edge/LineError.h"
#include "reader/edge/Pace.h"
#include "reader/edge/TargetFile.h"
#include "reader/images/Disc.h"
#include "reader/jobs/JobFile.h"

namespace kelvar {

// Whether next carries on the file that previous began, as the extents of a
// file recorded in several pieces lie on the disc: the same copy target,
// previous a whole number of blocks (one at least) and next starting where
// previous ended, rounded up to a whole block.
bool Continues(const JobLine& previous, const JobLine& next);

// The dump's range runs past the end of the disc: not the work file's fault but
// the image's, which the message names.
struct ImageCutShort : LineError {
    using LineError::LineError;
};

// The name a target is written under in the current directory: the dump file
// under its own name; a copy under the long name its record gives
// (RecordIndex), else under its SafeName. Throws LineError "unsafe file name"
// for a name that is none for the current directory (IsUsableName).
std::string TargetName(const std::string& target, const RecordedFile& recorded);

// Reads the ranges of the lines of one target (a run of TargetRuns) in order
// and writes them, one after the other, to name (TargetName), written
// atomically (TargetFile). A line of no bytes makes an empty file wherever
// its range would begin. Every other range must lie on the disc; the dump
// file alone is still written with the part of its range that does, before
// the line fails. The bytes move at pace (CopyRange). Whether a file that
// bears name may be replaced is asked of check when the copy is complete
// (WrittenTargets: not a file the run reads, nor one an earlier line made).
// Returns the identity of the file made. Throws LineError or DiscError with
// the reason the target failed; an existing file of its name is then left as
// it was (the dump file excepted, as just said).
//
// What the target's directory record says comes on top: the copy is
// decompressed from its zisofs form and given the recording time as its
// modification time. A file of mode 2 form 2 sectors (its XA attributes say
// so, or its sectors do) is copied as the RIFF CDXA file of its whole
// sectors (CdxaCopy.h).
FileIdentity RunTarget(Disc& disc, std::span<const JobLine> lines, const std::string& name,
                       const RecordedFile& recorded, const ReplaceCheck& check,
                       Pace& pace = FreePace());
// The same for a copy (not the dump), up to the naming: the file written and
// completed, for its Commit.
std::unique_ptr<TargetFile> WriteCopy(Disc& disc, std::span<const JobLine> lines,
                                      const std::string& name, const RecordedFile& recorded,
                                      Pace& pace = FreePace());
// The same without a record: under the target's own name.
void RunTarget(Disc& disc, std::span<const JobLine> lines, Pace& pace = FreePace());

}  // namespace kelvar
