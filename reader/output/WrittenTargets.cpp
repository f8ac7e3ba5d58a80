#include "reader/output/WrittenTargets.h"

#include "reader/edge/KeptFiles.h"
#include "reader/edge/LineError.h"
#include "reader/jobs/SafeName.h"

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

ReplaceCheck WrittenTargets::CheckFor(const std::string& name, const TargetRun& run) {
    replaced_.reset();
    return [this, &name, &run](const FileStatus& existing) { Check(existing, name, run); };
}

void WrittenTargets::CheckNow(const std::string& name, const TargetRun& run) {
    if (const std::optional<FileStatus> existing = StatusAt(name)) Check(*existing, name, run);
}

void WrittenTargets::Check(const FileStatus& existing, const std::string& name,
                           const TargetRun& run) {
    if (const auto why = WhyKept(existing)) throw LineError(*why);
    // The dump is scratch, written afresh by every line that asks for it.
    if (IsDump(run)) return;
    replaced_ = existing.Identity;
    const auto earlier = written_.find(*replaced_);
    if (earlier == written_.end() || earlier->second.Asked == RangesOf(run)) return;
    throw LineError("would replace " + name + ", written by line " +
                    std::to_string(earlier->second.FirstLine));
}

void WrittenTargets::Wrote(const FileIdentity& made, const TargetRun& run) {
    if (replaced_) written_.erase(*replaced_);
    replaced_.reset();
    if (IsDump(run)) return;
    written_[made] = {run.FirstLine, RangesOf(run)};
}

}  // namespace kelvar
