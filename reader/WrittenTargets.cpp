#include "reader/WrittenTargets.h"

#include <sys/stat.h>

#include "reader/KeptFiles.h"
#include "reader/LineError.h"
#include "reader/SafeName.h"

namespace kelvar {
namespace {

bool IsDump(const TargetRun& run) { return run.Lines.front().Target == DumpFileName; }

}  // namespace

WrittenTargets::Ranges WrittenTargets::RangesOf(const TargetRun& run) {
    Ranges ranges;
    for (const JobLine& line : run.Lines) {
        if (ranges.Count == ranges.Held.size()) break;
        ranges.Held[ranges.Count++] = {line.Start, line.Count};
    }
    return ranges;
}

void WrittenTargets::Check(const std::string& name, const TargetRun& run) {
    replaced_.reset();
    struct stat status;
    if (lstat(name.c_str(), &status) != 0) return;
    if (const auto why = WhyKept(status)) throw LineError(*why);
    // The dump is scratch, written afresh by every line that asks for it.
    if (IsDump(run)) return;
    replaced_ = FileKey{status.st_dev, status.st_ino};
    const auto earlier = written_.find(*replaced_);
    if (earlier == written_.end() || earlier->second.Asked == RangesOf(run)) return;
    throw LineError("would replace " + name + ", written by line " +
                    std::to_string(earlier->second.FirstLine));
}

void WrittenTargets::Wrote(const std::string& name, const TargetRun& run) {
    if (replaced_) written_.erase(*replaced_);
    replaced_.reset();
    if (IsDump(run)) return;
    struct stat status;
    if (lstat(name.c_str(), &status) != 0) return;
    written_[FileKey{status.st_dev, status.st_ino}] = {run.FirstLine, RangesOf(run)};
}

}  // namespace kelvar
