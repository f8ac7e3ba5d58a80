#include "reader/images/DrivePieces.h"

#include <algorithm>

namespace kelvar {

void DrivePieces::Took(uint64_t bytes, std::chrono::nanoseconds took) {
    constexpr uint64_t block = 2048;
    if (took > Slow) {
        // What the drive read in Aim at the pace of this read.
        const auto aimed = static_cast<uint64_t>(static_cast<long double>(bytes) * Aim.count() *
                                                 1e6L / static_cast<long double>(took.count()));
        piece_ = std::clamp(aimed / block * block, Smallest, Largest);
        fastReads_ = 0;
        return;
    }
    // A short read (the end of a range) tells nothing of a full one.
    if (took >= Fast || bytes < piece_) {
        if (took >= Fast) fastReads_ = 0;
        return;
    }
    if (++fastReads_ >= Grow) {
        piece_ = std::min(piece_ * Growth, Largest);
        fastReads_ = 0;
    }
}

}  // namespace kelvar
