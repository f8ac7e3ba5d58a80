#include "reader/CopyRange.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "reader/LineError.h"

namespace kelvar {
namespace {

constexpr size_t BufferSize = 1 << 20;
// The most one copy_file_range call is asked for; it keeps each call short
// enough for a signal to be acted on between calls.
constexpr uint64_t KernelChunk = uint64_t{1} << 30;

LineError ImageEnded() { return LineError("the image ended before the range did"); }

// Copies what the kernel will copy of the plain span and advances start and
// count past it. Stops without an error when the kernel cannot copy between
// these two files, leaving the rest to the buffer.
void CopyInKernel(const PlainSpan& span, uint64_t& start, uint64_t& count, int fd) {
    while (count > 0) {
        loff_t from = static_cast<loff_t>(span.Base + start);
        const ssize_t copied = copy_file_range(
            span.Fd, &from, fd, nullptr, static_cast<size_t>(std::min(count, KernelChunk)), 0);
        if (copied < 0) {
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                errno == EBADF) {
                return;
            }
            throw SystemLineError(errno);
        }
        if (copied == 0) throw ImageEnded();
        start += static_cast<uint64_t>(copied);
        count -= static_cast<uint64_t>(copied);
    }
}

void WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) throw SystemLineError(errno);
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

}  // namespace

void CopyRange(Disc& disc, uint64_t start, uint64_t count, int fd) {
    if (count == 0) return;
    if (const auto span = disc.Plain()) CopyInKernel(*span, start, count, fd);
    if (count == 0) return;
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(count, BufferSize)));
    while (count > 0) {
        const size_t got = disc.Read(start, buffer.data(),
                                     static_cast<size_t>(std::min<uint64_t>(count, buffer.size())));
        if (got == 0) throw ImageEnded();
        WriteAll(fd, buffer.data(), got);
        start += got;
        count -= got;
    }
}

}  // namespace kelvar
