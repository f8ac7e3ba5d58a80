/*
 * Passes finished copies through a bounded queue to one worker thread that names them in order,
 * and brings failure messages back to the caller's thread. One mutex guards the shared state and
 * one condition variable signals changes in both directions; naming and telling run with the mutex
 * released. If no thread can be started, Push names each copy itself.
 */
#include "reader/output/CommitQueue.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "reader/jobs/SafeName.h"

namespace kelvar {
namespace {

// Names copy; the message of its failure, if it fails.
std::optional<std::string> NameCopy(WrittenTargets& written, TargetFile& file,
                                    const std::string& name, const TargetRun& run) {
    // An exception leaving the worker's thread function would end the program, so failures become
    // text here.
    try {
        written.Wrote(file.Commit(written.CheckFor(name, run)), run);
        return std::nullopt;
    } catch (const std::exception& error) {
        return MessageName(run.Lines.front().Target) + ": " + error.what();
    }
}

}  // namespace

// A depth of 0 is raised to 1, as Push would otherwise wait for ever.
CommitQueue::CommitQueue(WrittenTargets& written, std::function<void(const std::string&)> say,
                         size_t depth)
    : written_(written), say_(std::move(say)), depth_(std::max<size_t>(depth, 1)) {}

CommitQueue::~CommitQueue() {
    Drain();
    if (!thread_.joinable()) return;
    {
        // Without the mutex the change could fall between the worker's test of closing_ and its
        // sleep, and join would hang.
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void CommitQueue::Push(std::unique_ptr<TargetFile> file, std::string name, TargetRun run) {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable() && !alone_) {
        try {
            thread_ = std::thread(&CommitQueue::Name, this);
        } catch (const std::system_error&) {
            // No thread to be had: each copy is named as it is pushed.
            alone_ = true;
        }
    }
    if (alone_) {
        lock.unlock();
        if (auto message = NameCopy(written_, *file, name, run)) {
            lock.lock();
            failed_ = true;
            lock.unlock();
            say_(*message);
        }
        return;
    }
    // The copy being named is not counted: at depth 8, nine can be held at once.
    changed_.wait(lock, [this] { return waiting_.size() < depth_; });
    waiting_.push_back({std::move(file), std::move(name), std::move(run)});
    changed_.notify_all();
    SayMessages(lock);
}

void CommitQueue::Drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.empty() && naming_ == 0; });
    SayMessages(lock);
}

bool CommitQueue::Failed() const {
    const std::lock_guard lock(mutex_);
    return failed_;
}

void CommitQueue::Name() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        Copy copy = std::move(waiting_.front());
        waiting_.pop_front();
        // Raised under the same lock as the removal, so Drain never takes a copy in hand for a
        // finished one.
        ++naming_;
        changed_.notify_all();
        lock.unlock();
        auto message = NameCopy(written_, *copy.File, copy.Name, copy.Run);
        // Released before naming_ drops, so the queue holds no file once Drain's wait ends.
        copy.File.reset();
        lock.lock();
        --naming_;
        if (message) {
            failed_ = true;
            messages_.push_back(std::move(*message));
        }
        changed_.notify_all();
    }
}

void CommitQueue::SayMessages(std::unique_lock<std::mutex>& lock) {
    if (messages_.empty()) return;
    // Taken out under the lock but told without it, so the worker can go on meanwhile.
    std::vector<std::string> messages = std::move(messages_);
    messages_.clear();
    lock.unlock();
    for (const std::string& message : messages) say_(message);
    lock.lock();
}

}  // namespace kelvar
