#include "reader/jobs/TargetRuns.h"

#include "reader/jobs/RunJobs.h"

namespace kelvar {

bool TargetRuns::Next(TargetRun& run) {
    if (!next_) {
        JobLine line;
        if (!lines_.Next(line)) return false;
        next_ = std::move(line);
        nextNumber_ = lines_.LineNumber();
    }
    run.Lines.assign(1, std::move(*next_));
    run.FirstLine = nextNumber_;
    next_.reset();
    for (JobLine line; lines_.Next(line);) {
        // The last line held is always the last line read.
        if (!Continues(run.Lines.back(), line) || !sameFile_(run.Lines.back(), line)) {
            next_ = std::move(line);
            nextNumber_ = lines_.LineNumber();
            break;
        }
        if (run.Lines.size() < 3) {
            run.Lines.push_back(std::move(line));
            continue;
        }
        // The last line is no longer the last: it joins the range between.
        // It begins where that range ends, and both end before the new line
        // begins, so the sum stays within int64.
        run.Lines[1].Count += run.Lines[2].Count;
        run.Lines[2] = std::move(line);
    }
    return true;
}

}  // namespace kelvar
