#include "platform/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/UniqueFd.h"

namespace orblis::platform {
namespace {

constexpr char EndOfText = 0x1A;
constexpr off_t EndOfTextSearch = 128;  // how far from the end the byte counts

[[noreturn]] void Fail(std::string_view what, const std::string& name, int error = errno) {
    throw PlatformError(FileErrorText(what, name, error));
}

// Reads up to count bytes at offset into buffer, as many as the file holds
// there; returns how many came.
size_t ReadAt(int fd, const std::string& name, off_t offset, char* buffer, size_t count) {
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, buffer + got, count - got, offset + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("read", name);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

// Closes fd; a failure is reported once, the descriptor being given up.
void CloseOrFail(UniqueFd& fd, const std::string& name) {
    if (fd.Close() != 0) Fail("close", name);
}

class PosixDataFile : public DataFile {
public:
    PosixDataFile(UniqueFd fd, std::string name) : fd_(std::move(fd)), name_(std::move(name)) {}

    size_t Read(uint64_t offset, void* buffer, size_t count) override {
        auto* bytes = static_cast<char*>(buffer);
        const size_t got = ReadAt(fd_.Get(), name_, static_cast<off_t>(offset), bytes, count);
        std::memset(bytes + got, 0, count - got);
        return got;
    }

    void Close() override { CloseOrFail(fd_, name_); }

private:
    UniqueFd fd_;
    std::string name_;
};

class PosixTextFile : public TextFile {
public:
    PosixTextFile(UniqueFd fd, std::string name, off_t end)
        : fd_(std::move(fd)), name_(std::move(name)), end_(end) {}

    void WriteLine(std::string_view bytes) override {
        std::string line;
        line.reserve(bytes.size() + 2);
        line.append(bytes).append("\r\n");
        size_t written = 0;
        while (written < line.size()) {
            const ssize_t n = ::pwrite(fd_.Get(), line.data() + written, line.size() - written,
                                       end_ + static_cast<off_t>(written));
            if (n > 0) {
                written += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // A write that takes nothing after a short one is the disk being
            // full; report it as such.
            const int error = n == 0 ? ENOSPC : errno;
            if (written > 0) {
                const int ignored = ::ftruncate(fd_.Get(), end_);
                (void)ignored;
            }
            Fail("write", name_, error);
        }
        end_ += static_cast<off_t>(line.size());
    }

    void Close() override { CloseOrFail(fd_, name_); }

private:
    UniqueFd fd_;
    std::string name_;
    off_t end_;  // where the next line goes
};

// Where appended lines start in the file open on fd: at the first 0x1A among
// its last 128 bytes, which is cut off, or else at its end.
off_t AppendStart(int fd, const std::string& name) {
    struct stat status;
    if (::fstat(fd, &status) != 0) Fail("read", name);
    const off_t size = status.st_size;
    const off_t tailStart = size > EndOfTextSearch ? size - EndOfTextSearch : 0;
    char tail[EndOfTextSearch];
    const size_t got = ReadAt(fd, name, tailStart, tail, static_cast<size_t>(size - tailStart));
    const void* mark = std::memchr(tail, EndOfText, got);
    if (mark == nullptr) return size;
    const off_t at = tailStart + (static_cast<const char*>(mark) - tail);
    if (::ftruncate(fd, at) != 0) Fail("write", name);
    return at;
}

}  // namespace

std::string FileErrorText(std::string_view what, const std::string& name, int error) {
    std::string text = "cannot ";
    text.append(what).append(" ").append(name).append(": ").append(std::strerror(error));
    return text;
}

std::unique_ptr<DataFile> PosixFiles::OpenDataFile(const std::string& name) {
    // Read-only with O_CREAT: a missing file is made empty, and an existing
    // file that is not writable can still be read.
    UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.Valid()) Fail("open", name);
    return std::make_unique<PosixDataFile>(std::move(fd), name);
}

std::unique_ptr<TextFile> PosixFiles::CreateTextFile(const std::string& name) {
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.Valid()) Fail("create", name);
    return std::make_unique<PosixTextFile>(std::move(fd), name, 0);
}

std::unique_ptr<TextFile> PosixFiles::AppendTextFile(const std::string& name) {
    UniqueFd fd(::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.Valid()) Fail("open", name);
    const off_t start = AppendStart(fd.Get(), name);
    return std::make_unique<PosixTextFile>(std::move(fd), name, start);
}

void PosixFiles::DeleteFile(const std::string& name) {
    if (::unlink(name.c_str()) != 0) Fail("delete", name);
}

}  // namespace orblis::platform
