#include "reader/jobs/JobRun.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <span>

#include "reader/disc/RecordIndex.h"
#include "reader/edge/Drive.h"
#include "reader/edge/LineError.h"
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

// What a record's kind of file, as Rock Ridge gives it, makes of its copy:
// nothing for a file; a refusal for what is no file's data.
const char* RefusalOf(FileKind kind) {
    switch (kind) {
        case FileKind::CharacterDevice:
            return "a character device, not copied";
        case FileKind::BlockDevice:
            return "a block device, not copied";
        case FileKind::Fifo:
            return "a FIFO, not copied";
        case FileKind::Socket:
            return "a socket, not copied";
        case FileKind::Directory:
            return "a directory by its Rock Ridge entries, not copied";
        case FileKind::Other:
            return "a file of no known kind, not copied";
        case FileKind::Regular:
        case FileKind::SymbolicLink:
            break;
    }
    return nullptr;
}

// How many targets and bytes the job holds, for its progress.
struct JobSize {
    uint64_t Targets = 0;
    uint64_t Bytes = 0;
};

// Reads every line of jobs, so that a malformed one anywhere means that no
// line is carried out, gathering the blocks the copies begin at, and starts
// it again from the first. Returns the lines and their bytes. Throws
// JobFileError.
JobSize CheckJob(JobFileReader& jobs, WantedExtents& wanted) {
    JobSize size;
    for (JobLine line; jobs.Next(line);) {
        wanted.Add(line);
        ++size.Targets;
        size.Bytes += BytesOf(std::span(&line, 1));
    }
    jobs.Rewind();
    return size;
}

JobSize SizeOf(JobFileReader& jobs, const TargetRuns::SameFile& sameFile) {
    JobSize size;
    TargetRuns runs(jobs, sameFile);
    for (TargetRun run; runs.Next(run);) {
        ++size.Targets;
        size.Bytes += BytesOf(run.Lines);
    }
    jobs.Rewind();
    return size;
}

// The targets of one run, written one after the other.
class JobRun {
public:
    JobRun(Disc& disc, RecordIndex& records, Pace& pace, uint64_t targets,
           const std::function<void(const std::string&)>& fail)
        : disc_(disc), records_(records), pace_(pace), commits_(written_, fail) {
        written_.Reserve(targets);
    }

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
        // A line that names its file in a form no file name has (a
        // placeholder of a character the screen could not show) needs its
        // record: without it the copy would be named and filled wrongly.
        if (!recorded.Found && !ShiftJisToUtf8(target)) {
            throw LineError("no directory record of this name begins where its range does");
        }
        if (recorded.Name) {
            if (const char* refusal = RefusalOf(recorded.Kind)) throw LineError(refusal);
        }
        std::string name = TargetName(target, recorded);
        if (recorded.Name && recorded.Kind == FileKind::SymbolicLink) {
            commits_.Drain();
            written_.Wrote(
                MakeSymbolicLink(name, recorded.LinkTarget, written_.CheckFor(name, run)), run);
            return;
        }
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
    RecordIndex& records_;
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
    WantedExtents wanted;
    JobSize lines;
    try {
        jobs.emplace(settings.JobFile);
        lines = CheckJob(*jobs, wanted);
        if (lines.Targets == 0) return 0;
    } catch (const JobFileError& error) {
        settings.Report(error.what());
        return StatusUsage;
    }
    RemoveStaleTemporaryFiles();
    Progress progress = Progress::FromEnvironment(settings.Quiet);
    // A drive that is spinning a disc up is waited for with the progress
    // shown, as a read that has begun; the job's lines stand for its targets
    // until the records say which of them are one file.
    progress.Plan(lines.Targets, lines.Bytes);
    WhileWaitingForDrive([&progress] { progress.Add(0); });
    std::unique_ptr<Disc> disc;
    try {
        disc = OpenDisc(settings.Disc);
    } catch (const DiscError& error) {
        progress.Finish();
        settings.Report(error.what());
        return StatusFailedLine;
    }
    int status = 0;
    Pace pace(settings.Rate, &progress);
    const std::function<void(const std::string&)> fail = [&](const std::string& message) {
        progress.BeforeMessage();
        settings.Report(message);
        status = StatusFailedLine;
    };
    try {
        RecordIndex records(*disc, std::move(wanted));
        // Lines are one file only where the disc's records say so.
        const TargetRuns::SameFile sameFile = [&](const JobLine& previous, const JobLine& next) {
            return records.SameFile(previous, next);
        };
        const JobSize size = SizeOf(*jobs, sameFile);
        progress.Plan(size.Targets, size.Bytes);
        JobRun run(*disc, records, pace, size.Targets, fail);
        TargetRuns runs(*jobs, sameFile);
        for (TargetRun target; runs.Next(target);) {
            const std::string name = target.Lines.front().Target;
            progress.StartTarget(name, BytesOf(target.Lines));
            try {
                run.Write(target);
            } catch (const ImageCutShort& error) {
                run.Drain();
                // The image by its file name: the row the browser shows it on
                // has no room for a whole path.
                const size_t slash = settings.Disc.rfind('/');
                fail(settings.Disc.substr(slash == std::string::npos ? 0 : slash + 1) + ": " +
                     error.what());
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
