#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "tests/fakes/Fakes.h"

namespace orblis::testing {

// Closes a handle of files on name once, keeping the count of open handles and
// the log.
void CloseHandle(FakeFiles& files, const std::string& name, bool& open) {
    if (!open) throw std::logic_error("second close of " + name);
    open = false;
    --files.openHandles_;
    files.log_.push_back("close " + name);
}

// The handles read and write the map of their FakeFiles at the moment of each
// call, so a test sees every write at once and a read sees the latest bytes.
class FakeDataFile : public DataFile {
public:
    FakeDataFile(FakeFiles& files, std::string name) : files_(files), name_(std::move(name)) {}
    ~FakeDataFile() override {
        if (open_) --files_.openHandles_;
    }

    size_t Read(uint64_t offset, void* buffer, size_t count) override {
        if (!open_) throw std::logic_error("read of closed file " + name_);
        files_.largestRead_ = std::max(files_.largestRead_, count);
        std::memset(buffer, 0, count);
        auto found = files_.contents_.find(name_);
        if (found == files_.contents_.end()) return 0;
        const Bytes& bytes = found->second;
        if (offset >= bytes.size()) return 0;
        size_t real = std::min<uint64_t>(count, bytes.size() - offset);
        std::memcpy(buffer, bytes.data() + offset, real);
        return real;
    }

    void Close() override { CloseHandle(files_, name_, open_); }

private:
    FakeFiles& files_;
    std::string name_;
    bool open_ = true;
};

class FakeTextFile : public TextFile {
public:
    // writeFrom: where the first line goes; the bytes from there on are
    // dropped when it is written (the DOS end-of-text rule of appending).
    FakeTextFile(FakeFiles& files, std::string name, size_t writeFrom)
        : files_(files), name_(std::move(name)), writeFrom_(writeFrom) {}
    ~FakeTextFile() override {
        if (open_) --files_.openHandles_;
    }

    void WriteLine(std::string_view bytes) override {
        if (!open_) throw std::logic_error("write to closed file " + name_);
        files_.ThrowIfFailing(FakeFiles::Operation::Write, name_, "write");
        files_.log_.push_back("write " + name_);
        Bytes& content = files_.contents_[name_];
        if (writeFrom_ < content.size()) content.resize(writeFrom_);
        writeFrom_ = SIZE_MAX;
        content.append(bytes);
        content.append("\r\n");
    }

    void Close() override { CloseHandle(files_, name_, open_); }

private:
    FakeFiles& files_;
    std::string name_;
    size_t writeFrom_;
    bool open_ = true;
};

void FakeFiles::FailOn(Operation operation, const std::string& name, std::string reason) {
    failures_[{operation, name}] = std::move(reason);
}

void FakeFiles::ClearFailures() { failures_.clear(); }

Bytes FakeFiles::Content(const std::string& name) const {
    auto found = contents_.find(name);
    return found == contents_.end() ? Bytes() : found->second;
}

void FakeFiles::ThrowIfFailing(Operation operation, const std::string& name,
                               std::string_view what) {
    auto found = failures_.find({operation, name});
    if (found != failures_.end()) {
        throw PlatformError("cannot " + std::string(what) + " " + name + ": " + found->second);
    }
}

std::unique_ptr<DataFile> FakeFiles::OpenDataFile(const std::string& name) {
    ThrowIfFailing(Operation::Open, name, "open");
    log_.push_back("open " + name);
    contents_[name];
    ++openHandles_;
    return std::make_unique<FakeDataFile>(*this, name);
}

std::unique_ptr<TextFile> FakeFiles::CreateTextFile(const std::string& name) {
    ThrowIfFailing(Operation::Create, name, "create");
    log_.push_back("create " + name);
    contents_[name].clear();
    ++openHandles_;
    return std::make_unique<FakeTextFile>(*this, name, 0);
}

std::unique_ptr<TextFile> FakeFiles::AppendTextFile(const std::string& name) {
    ThrowIfFailing(Operation::Append, name, "append to");
    log_.push_back("append " + name);
    const Bytes& content = contents_[name];
    size_t tailStart = content.size() > 128 ? content.size() - 128 : 0;
    size_t endOfText = content.find('\x1A', tailStart);
    ++openHandles_;
    return std::make_unique<FakeTextFile>(*this, name,
                                          endOfText == Bytes::npos ? content.size() : endOfText);
}

void FakeFiles::DeleteFile(const std::string& name) {
    ThrowIfFailing(Operation::Delete, name, "delete");
    if (!Exists(name)) throw PlatformError("cannot delete " + name + ": No such file or directory");
    log_.push_back("delete " + name);
    contents_.erase(name);
}

void FakeFiles::DeleteFileIfPresent(const std::string& name) {
    ThrowIfFailing(Operation::Delete, name, "delete");
    if (!Exists(name)) return;
    log_.push_back("delete " + name);
    contents_.erase(name);
}

}  // namespace orblis::testing
