#include "reader/jobs/JobRun.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <span>

#include "reader/disc/RecordIndex.h"
#include "reader/edge/Pace.h"
#include "reader/edge/Progress.h"
#include "reader/edge/TargetFile.h"
#include "reader/images/Disc.h"
#include "reader/jobs/JobFile.h"
#include "reader/jobs/RunJobs.h"
#include "reader/jobs/SafeName.h"
#include "reader/jobs/TargetRuns.h"
#include "reader/output/CommitQueue.h"
#include "reader/output/WrittenTargets.h"

namespace kelvar {
namespace {

// A copy of this many bytes or more has its name looked at before it is
// written; a smaller one only when the name turns out to be taken.
constexpr uint64_t LookFirstBytes = uint64_t{1} << 20;

uint64_t BytesOf(std::span<const JobLine> lines) {
    uint64_t bytes = 0;
    for (const JobLine& line : lines)
        bytes += static_cast<uint64_t>(std::max<int64_t>(line.Count, 0));
    return bytes;
}

// What the check of the job file learns on its way: the files the copies
// will look up on the disc, and how much the job holds for its progress.
struct JobPlan {
    WantedExtents Wanted;
    uint64_t Targets = 0;
    uint64_t Bytes = 0;
};

// Reads every line of jobs, so that a malformed one anywhere means that no
// line is carried out, and starts it again from the first. Throws
// JobFileError.
JobPlan PlanJob(JobFileReader& jobs) {
    JobPlan plan;
    TargetRuns runs(jobs);
    for (TargetRun run; runs.Next(run);) {
        ++plan.Targets;
        plan.Bytes += BytesOf(run.Lines);
        plan.Wanted.Add(run.Lines.front());
    }
    jobs.Rewind();
    return plan;
}

// The targets of one run, written one after the other.
class JobRun {
public:
    JobRun(Disc& disc, JobPlan plan, Pace& pace,
           const std::function<void(const std::string&)>& fail)
        : disc_(disc),
          records_(disc, std::move(plan.Wanted)),
          pace_(pace),
          commits_(written_, fail) {}

    // Writes the target of run; throws with the reason it failed.
    void Write(TargetRun& run) {
        const std::string& target = run.Lines.front().Target;
        if (target == DumpFileName) {
            commits_.Drain();
            const std::string name = TargetName(target, {});
            written_.Wrote(
                RunTarget(disc_, run.Lines, name, {}, written_.CheckFor(name, run), pace_), run);
            return;
        }
        const RecordedFile recorded = records_.Find(run.Lines);
        std::string name = TargetName(target, recorded);
        // A large copy that may not be written is refused before it is read,
        // not after: no time or disk is spent on it, and the refusal is not
        // taken for a full disk. A look costs nothing beside such a copy.
        if (BytesOf(run.Lines) >= LookFirstBytes) {
            commits_.Drain();
            written_.CheckNow(name, run);
        }
        auto file = WriteCopy(disc_, run.Lines, name, recorded, pace_);
        if (file->Form() == TargetFile::Waiting::Unnamed) {
            commits_.Push(std::move(file), std::move(name), std::move(run));
        } else {
            commits_.Drain();
            written_.Wrote(file->Commit(written_.CheckFor(name, run)), run);
        }
    }

    // Waits until every copy is named; messages are told only from here and
    // from Write, in the order of the copies.
    void Drain() { commits_.Drain(); }
    bool Failed() const { return commits_.Failed(); }

private:
    Disc& disc_;
    RecordIndex records_;
    Pace& pace_;
    WrittenTargets written_;
    // Copies are named on a thread of their own while the next is written;
    // everything else waits until they are: the dump, a copy in a hidden
    // temporary file, and every message.
    CommitQueue commits_;
};

}  // namespace

int RunJobFile(const JobSettings& settings) {
    std::optional<JobFileReader> jobs;
    JobPlan plan;
    try {
        jobs.emplace(settings.JobFile);
        plan = PlanJob(*jobs);
        if (plan.Targets == 0) return 0;
    } catch (const JobFileError& error) {
        settings.Report(error.what());
        return StatusUsage;
    }
    RemoveStaleTemporaryFiles();
    std::unique_ptr<Disc> disc;
    try {
        disc = OpenDisc(settings.Disc);
    } catch (const DiscError& error) {
        settings.Report(error.what());
        return StatusFailedLine;
    }
    int status = 0;
    Progress progress = Progress::FromEnvironment(settings.Quiet);
    Pace pace(settings.Rate, &progress);
    progress.Plan(plan.Targets, plan.Bytes);
    const std::function<void(const std::string&)> fail = [&](const std::string& message) {
        progress.BeforeMessage();
        settings.Report(message);
        status = StatusFailedLine;
    };
    try {
        JobRun run(*disc, std::move(plan), pace, fail);
        TargetRuns runs(*jobs);
        for (TargetRun target; runs.Next(target);) {
            const std::string name = target.Lines.front().Target;
            progress.StartTarget(name, BytesOf(target.Lines));
            try {
                run.Write(target);
            } catch (const std::exception& error) {
                run.Drain();
                fail(MessageName(name) + ": " + error.what());
            }
            progress.EndTarget();
        }
        run.Drain();
        if (run.Failed()) status = StatusFailedLine;
    } catch (const JobFileError& error) {
        // The file changed after it was checked.
        progress.BeforeMessage();
        settings.Report(error.what());
        return StatusUsage;
    }
    progress.Finish();
    return status;
}

}  // namespace kelvar
