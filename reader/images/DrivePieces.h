#pragma once

// How much of a drive one read asks for. A process reading a device waits
// inside the kernel until its read is done, and no signal ends it sooner: a
// read of 1 MiB from a 1x drive (150 KiB/s) holds the reader for seven
// seconds, through Ctrl+\ and SIGTERM. So a drive is read in pieces that it
// completes in about a fifth of a second: small ones at first, larger ones as
// the drive shows that it reads them fast, down again when a read is slow.
// On a fast drive the pieces grow to 1 MiB, where the cost of a read is the
// drive's alone. Pieces much smaller than a fifth of a second would lose the
// drive's pace: every pause of the reader between two reads longer than one
// read leaves the drive idle.

#include <chrono>
#include <cstdint>

namespace kelvar {

class DrivePieces {
public:
    static constexpr uint64_t Smallest = 8 * 2048;  // 16 KiB: 0.11 s at 1x
    static constexpr uint64_t Largest = uint64_t{1} << 20;
    // A read that takes longer than Slow shrinks the pieces to what the drive
    // read in Aim; Grow reads in a row, each done in under Fast, make them
    // Growth times larger.
    static constexpr std::chrono::milliseconds Aim{200};
    static constexpr std::chrono::milliseconds Slow{300};
    static constexpr std::chrono::milliseconds Fast{50};
    static constexpr int Grow = 4;
    static constexpr uint64_t Growth = 4;

    // The bytes the next read asks for (a whole number of 2048-byte blocks).
    uint64_t Next() const { return piece_; }
    // A read of bytes took took.
    void Took(uint64_t bytes, std::chrono::nanoseconds took);

private:
    uint64_t piece_ = Smallest;
    int fastReads_ = 0;
};

}  // namespace kelvar
