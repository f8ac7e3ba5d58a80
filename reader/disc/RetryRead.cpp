/*
 * Reads a range in one go and, when that fails with EIO, goes over it again in shrinking aligned
 * pieces to isolate the sectors that do not read. ReadRetrying picks the first piece size,
 * ReadInPieces calls itself with smaller ones, and ReadSector makes the counted attempts at the
 * bottom.
 */
#include "reader/disc/RetryRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "reader/edge/LineError.h"

namespace kelvar {
namespace {

constexpr uint64_t SectorBytes = 2048;
constexpr uint64_t Split = 16;

bool ReadFailed(const DiscError& error) { return error.Error == EIO; }

size_t ReadSector(Disc& disc, uint64_t offset, char* buffer, size_t count) {
    for (int attempt = 1;; ++attempt) {
        try {
            return disc.Read(offset, buffer, count);
        } catch (const DiscError& error) {
            if (!ReadFailed(error)) throw;
            if (attempt == SectorAttempts) {
                throw LineError("cannot read sector " + std::to_string(offset / SectorBytes) +
                                ": " + std::strerror(error.Error));
            }
        }
    }
}

// Reads count bytes from offset in pieces of piece bytes (a whole number of
// sectors), each lying on a multiple of piece; a piece that fails is read in
// smaller ones. Stops short where the disc ends.
size_t ReadInPieces(Disc& disc, uint64_t offset, char* buffer, size_t count, uint64_t piece) {
    size_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        // The first piece may be short, to bring the next onto a multiple of piece: at 3000 with
        // piece 2048, want is at most 1096.
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(count - done, piece - at % piece));
        size_t got = 0;
        if (piece == SectorBytes) {
            got = ReadSector(disc, at, buffer + done, want);
        } else {
            try {
                got = disc.Read(at, buffer + done, want);
            } catch (const DiscError& error) {
                if (!ReadFailed(error)) throw;
                got = ReadInPieces(disc, at, buffer + done, want,
                                   std::max(SectorBytes, piece / Split));
            }
        }
        done += got;
        // A short read is the end of the disc; going on could repeat reads of 0 bytes without end.
        if (got < want) break;
    }
    return done;
}

}  // namespace

size_t ReadRetrying(Disc& disc, uint64_t offset, char* buffer, size_t count) {
    if (offset % SectorBytes + count <= SectorBytes) return ReadSector(disc, offset, buffer, count);
    try {
        return disc.Read(offset, buffer, count);
    } catch (const DiscError& error) {
        if (!ReadFailed(error)) throw;
    }
    // For a count above 2048, the largest 2048 * 16^k below it: 1 MiB gives 524288 and 32 KiB
    // gives 2048, so dividing by Split lands exactly on a sector.
    uint64_t piece = SectorBytes;
    while (piece * Split < count) piece *= Split;
    return ReadInPieces(disc, offset, buffer, count, piece);
}

}  // namespace kelvar
