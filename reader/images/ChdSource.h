#pragma once

// The frames of a CHD as one run of bytes, the file that the raw-sector
// reader reads its data track from: byte b is byte b mod H of hunk b / H, H
// the hunk size. A hunk is decoded when a read first reaches it and kept in
// a cache of a few; a hunk that repeats another is the other one's bytes.
// A read of a run of hunks has them decoded on as many threads as the
// machine has, and while reads follow one another (a copy), the hunks after
// them are decoded while the caller writes what it read. Every hunk that the
// map gives a CRC for is checked against it before a byte of it is used.
//
// A hunk that cannot be read fails the read that reaches it, and no other:
// DiscError "CHD hunk N is damaged (why)", N the hunk that holds the bytes,
// why "CRC mismatch", "it lies past the end of the file", "its codec zlib is
// not read"... An I/O error of the file is thrown as ReadAt throws it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reader/edge/ImageFile.h"
#include "reader/images/ChdHeader.h"
#include "reader/images/ChdMap.h"

namespace kelvar {

class ChdSource final : public ImageSource {
public:
    ChdSource(std::unique_ptr<ImageSource> file, const ChdHeader& header,
              std::vector<HunkEntry> map);
    ~ChdSource() override;
    ChdSource(const ChdSource&) = delete;
    ChdSource& operator=(const ChdSource&) = delete;

    uint64_t Size() const override;
    const std::string& Shown() const override;
    size_t ReadAt(uint64_t offset, char* buffer, size_t count) const override;

private:
    struct Cache;
    std::unique_ptr<Cache> cache_;
};

}  // namespace kelvar
