#pragma once

// A disc held in memory, for the tests of what the reader reads off a disc:
// it counts the bytes read and notes how far any read reached.

#include <algorithm>
#include <cstdint>
#include <string>

#include "reader/images/Disc.h"

namespace kelvar::testing {

class MemoryDisc : public Disc {
public:
    explicit MemoryDisc(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    size_t Read(uint64_t offset, char* buffer, size_t count) override {
        if (offset >= bytes_.size()) return 0;
        count = static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - offset));
        bytesRead += count;
        readEnd = std::max<uint64_t>(readEnd, offset + count);
        bytes_.copy(buffer, count, static_cast<size_t>(offset));
        return count;
    }

    uint64_t bytesRead = 0;  // in all reads
    uint64_t readEnd = 0;    // the furthest byte read, plus one

private:
    std::string bytes_;
};

}  // namespace kelvar::testing
