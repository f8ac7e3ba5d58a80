#include "reader/edge/CopyRange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>

#include "reader/disc/RetryRead.h"
#include "reader/edge/LineError.h"

namespace kelvar {
namespace {

// Measured against 256 KiB, 2 and 4 MiB on odd-block copies of 100 MiB files:
// the fastest, level with dd bs=1M.
constexpr size_t BufferSize = 1 << 20;

// A write of the buffer is given in pieces of this size. The kernel puts a
// write into page-cache pages of about the write's size, and one of 1 MiB asks
// for large blocks of free memory; on a virtual machine that hands free memory
// back to its host (free page reporting, in blocks of 2 MiB and more) those
// are the blocks the host has taken back, and every page of them waits for the
// host. A copy of 640 MiB three seconds after the last one (time enough for
// the host to take the memory back) took 1,060 ms at 1 MiB a write and 185 ms
// at 256 KiB; one right after another, 178 and 184 ms.
constexpr size_t WriteSize = 256 << 10;

uint64_t PageSize() {
    static const uint64_t size = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// A range still to copy: disc bytes from Start, Count of them, to file byte At.
struct Piece {
    uint64_t Start;
    uint64_t Count;
    uint64_t At;

    void Advance(uint64_t bytes) {
        Start += bytes;
        Count -= bytes;
        At += bytes;
    }
};

struct FreeBuffer {
    void operator()(char* bytes) const { std::free(bytes); }
};

void CopyThroughBuffer(Disc& disc, Piece piece, int fd, Pace& pace) {
    // One buffer for the whole run, its pages touched only as far as used,
    // and starting on a page as dd's does (a drive read past the page cache
    // goes straight into it): a copy of 640 MiB from half a page
    // into the image took 1.06 to 1.08 times as long through a buffer that
    // starts 16 bytes into a page, where malloc puts it.
    static const std::unique_ptr<char, FreeBuffer> buffer([] {
        auto* bytes = static_cast<char*>(std::aligned_alloc(PageSize(), BufferSize));
        if (bytes == nullptr) throw std::bad_alloc();
        return bytes;
    }());
    while (piece.Count > 0) {
        const size_t want = static_cast<size_t>(
            pace.Step(std::min<uint64_t>({piece.Count, BufferSize, disc.ReadStep()})));
        pace.Before(want);
        const size_t got = ReadRetrying(disc, piece.Start, buffer.get(), want);
        if (got == 0) throw ImageEnded();
        for (size_t written = 0; written < got; written += WriteSize) {
            WriteAllAt(fd, buffer.get() + written, std::min(WriteSize, got - written),
                       piece.At + written);
        }
        piece.Advance(got);
        pace.After(got);
    }
}

// Passes over bytes of a hole, at the pace of a read of them.
void PassHole(Piece& piece, uint64_t bytes, Pace& pace) {
    while (bytes > 0) {
        const uint64_t step = pace.Step(bytes);
        pace.Before(step);
        piece.Advance(step);
        bytes -= step;
        pace.After(step);
    }
}

// Copies what the kernel will copy of the piece and advances it past that.
// Stops without an error when the kernel cannot copy between these two files,
// leaving the rest to the buffer, and on an I/O error, which the buffer's
// reads then narrow down to its sector.
void CopyInKernel(const PlainSpan& span, Piece& piece, int fd, Pace& pace) {
    while (piece.Count > 0) {
        loff_t from = static_cast<loff_t>(span.Base + piece.Start);
        loff_t to = static_cast<loff_t>(piece.At);
        const uint64_t step = pace.Step(piece.Count);
        const ssize_t copied =
            copy_file_range(span.Fd, &from, fd, &to, static_cast<size_t>(step), 0);
        if (copied < 0) {
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                errno == EBADF || errno == EIO) {
                return;
            }
            throw SystemLineError(errno);
        }
        if (copied == 0) throw ImageEnded();
        // The kernel's copy cannot be held back before it starts, since it
        // may turn out to be impossible; the wait comes after it instead.
        pace.Before(static_cast<uint64_t>(copied));
        piece.Advance(static_cast<uint64_t>(copied));
        pace.After(static_cast<uint64_t>(copied));
    }
}

// Copies bytes that hold data. The kernel's copy takes one call where the
// buffer takes a read and a write, and touches no buffer, which is worth it
// for a piece that one read of the buffer would take, where the source and
// the target lie alike in a memory page. For more it is the slower one where
// the file system cannot share blocks (ext4): 640 MiB at an even block took
// 1.1 to 1.3 times a read and write of 1 MiB (dd bs=1M) warm, 1.05 to 1.17
// cold, and where the two lie differently in a page half as long again.
void CopyData(Disc& disc, const PlainSpan& span, Piece piece, int fd, Pace& pace) {
    if (piece.Count < BufferSize &&
        (span.Base + piece.Start) % PageSize() == piece.At % PageSize()) {
        CopyInKernel(span, piece, fd, pace);
    }
    if (piece.Count > 0) CopyThroughBuffer(disc, piece, fd, pace);
}

// Copies the data of a sparse image and passes over its holes, which the file
// then has too. Returns whether the piece ended in a hole.
bool CopySparse(Disc& disc, const PlainSpan& span, Piece piece, int fd, Pace& pace) {
    bool hole = false;
    while (piece.Count > 0) {
        const uint64_t from = span.Base + piece.Start, end = from + piece.Count;
        const off_t data = lseek(span.Fd, static_cast<off_t>(from), SEEK_DATA);
        if (data < 0 && errno != ENXIO) {  // a file system that cannot tell
            CopyData(disc, span, piece, fd, pace);
            return false;
        }
        if (data < 0) {
            // No data from here on: a hole to the end of the range, unless the
            // image has become shorter than the range.
            struct stat status;
            if (fstat(span.Fd, &status) != 0) throw SystemLineError(errno);
            if (static_cast<uint64_t>(status.st_size) < end) throw ImageEnded();
        }
        const uint64_t dataAt =
            data < 0 ? end : std::min<uint64_t>(static_cast<uint64_t>(data), end);
        if (dataAt > from) {
            PassHole(piece, dataAt - from, pace);
            hole = true;
            continue;
        }
        // The data runs to the next hole; where none is found after it (the
        // image has just become shorter), to the end of the range, whose copy
        // then says so.
        const off_t holeAt = lseek(span.Fd, data, SEEK_HOLE);
        const uint64_t dataEnd =
            holeAt <= data ? end : std::min<uint64_t>(static_cast<uint64_t>(holeAt), end);
        const uint64_t run = dataEnd - from;
        CopyData(disc, span, Piece{piece.Start, run, piece.At}, fd, pace);
        piece.Advance(run);
        hole = false;
    }
    return hole;
}

}  // namespace

void CopyRange(Disc& disc, uint64_t start, uint64_t count, int fd, uint64_t at, Pace& pace) {
    if (count == 0) return;
    const Piece piece{start, count, at};
    const auto span = disc.Plain();
    if (!span) {
        CopyThroughBuffer(disc, piece, fd, pace);
    } else if (!span->Sparse) {
        CopyData(disc, *span, piece, fd, pace);
    } else if (CopySparse(disc, *span, piece, fd, pace) &&
               ftruncate(fd, static_cast<off_t>(at + count)) != 0) {
        throw SystemLineError(errno);
    }
}

LineError ImageEnded() { return LineError("the image ended before the range did"); }

void WriteAllAt(int fd, const char* bytes, size_t size, uint64_t at) {
    while (size > 0) {
        const ssize_t written = pwrite(fd, bytes, size, static_cast<off_t>(at));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) throw SystemLineError(errno);
        bytes += written;
        size -= static_cast<size_t>(written);
        at += static_cast<uint64_t>(written);
    }
}

}  // namespace kelvar
