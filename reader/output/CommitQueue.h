#pragma once

// Copies that take their names on a thread of their own while the next copy
// is written. Of the work a small file costs, half is in making a file of no
// name and writing it, half in linking it under its name; the two go on at
// once in the kernel, so a job of many small files takes about two thirds of
// the time that one after the other would.
//
// The copies are named in the order they were pushed, each as it would have
// been at once: an existing file of its name replaced only if the job's
// checks let it (WrittenTargets), a failure told in a message of its own.
// Until a copy is named it has no name at all, so a reader stopped meanwhile
// leaves nothing of it behind. Messages are told on the thread that pushes,
// in the order of the copies, from Push and Drain; nothing but the naming
// happens on the other thread, so the disc, the job file and the progress are
// never touched there.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reader/edge/TargetFile.h"
#include "reader/jobs/TargetRuns.h"
#include "reader/output/WrittenTargets.h"

namespace kelvar {

class CommitQueue {
public:
    // say tells a failed copy's message, "NAME: reason"; the thread is
    // started with the first copy pushed.
    CommitQueue(WrittenTargets& written, std::function<void(const std::string&)> say,
                size_t depth = 8);
    // Drains the queue.
    ~CommitQueue();
    CommitQueue(const CommitQueue&) = delete;
    CommitQueue& operator=(const CommitQueue&) = delete;

    // A copy of run, written and completed in file, to be named name (its
    // file name in the current directory). Waits while depth copies are
    // waiting already.
    void Push(std::unique_ptr<TargetFile> file, std::string name, TargetRun run);
    // Waits until every copy pushed has been named or has failed. Afterwards,
    // and until the next Push, WrittenTargets may be used by the caller.
    void Drain();
    // Whether a copy has failed.
    bool Failed() const;

private:
    struct Copy {
        std::unique_ptr<TargetFile> File;
        std::string Name;
        TargetRun Run;
    };
    // The thread's loop: names the copies as they come until closing_.
    void Name();
    void SayMessages(std::unique_lock<std::mutex>& lock);

    WrittenTargets& written_;
    std::function<void(const std::string&)> say_;
    const size_t depth_;

    mutable std::mutex mutex_;
    bool failed_ = false;
    bool alone_ = false;  // no thread could be started
    std::condition_variable changed_;
    std::deque<Copy> waiting_;
    size_t naming_ = 0;  // copies taken off waiting_ and not yet named
    std::vector<std::string> messages_;
    bool closing_ = false;
    std::thread thread_;
};

}  // namespace kelvar
