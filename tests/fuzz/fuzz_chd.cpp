// The input is a whole CHD file, held in memory: the reader opens it (its
// header, track metadata and hunk map), and reads the volume descriptor area,
// a run of several hunks from the start of the data track and its last
// block, as a check, a dump and a copy would.
//
// Whatever the file holds, it is refused with a reason or served: every read
// gives no more than it was asked for and nothing past the disc's end, a
// damaged hunk fails only the read that reaches it, and nothing the header
// claims makes the reader hold more than the file could justify.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "reader/edge/ImageFile.h"
#include "reader/images/ChdFile.h"
#include "reader/images/Disc.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

class MemoryFile final : public kelvar::ImageSource {
public:
    explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    const std::string& Shown() const override { return shown_; }
    size_t ReadAt(uint64_t offset, char* buffer, size_t count) const override {
        if (offset >= bytes_.size()) return 0;
        count = static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - offset));
        bytes_.copy(buffer, count, static_cast<size_t>(offset));
        return count;
    }

private:
    std::string bytes_;
    std::string shown_ = "fuzz.chd";
};

// Reads count bytes at offset; true when they were read.
bool ReadAt(kelvar::Disc& disc, uint64_t offset, size_t count) {
    std::string buffer(count, '\0');
    try {
        const size_t got = disc.Read(offset, buffer.data(), count);
        Check(got <= count);
        Check(offset >= disc.Size() ? got == 0
                                    : got == std::min<uint64_t>(count, disc.Size() - offset));
        return true;
    } catch (const kelvar::DiscError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<kelvar::Disc> disc;
    try {
        disc = kelvar::OpenChd(
            std::make_unique<MemoryFile>(std::string(reinterpret_cast<const char*>(data), size)),
            "fuzz.chd");
    } catch (const kelvar::DiscError&) {
        return 0;
    }
    Check(disc->Size() % 2048 == 0);
    ReadAt(*disc, 16 * 2048, 3 * 2048);
    ReadAt(*disc, 0, 96 * 1024);
    if (disc->Size() >= 2048) ReadAt(*disc, disc->Size() - 2048, 2048);
    ReadAt(*disc, disc->Size(), 1);
    return 0;
}
