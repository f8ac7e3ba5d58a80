#pragma once

// The disc as the sector reader serves it: logical blocks of 2048 bytes of user
// data, counted from block 0, whatever form the image is kept in (a plain .iso
// or device, or raw sectors of a data track described by a cue sheet or a
// descriptor). Byte b of the disc is byte b mod 2048 of logical block b / 2048.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace kelvar {

// A disc that cannot be opened or read. The text names the image and what is
// wrong, for example: game.cue: track 1 file "game (Track 1).bin" not found
struct DiscError : std::runtime_error {
    using std::runtime_error::runtime_error;
    DiscError(const std::string& what, int error) : std::runtime_error(what), Error(error) {}

    // The system's error number when reading the image or device failed
    // (EIO from a damaged disc); 0 for every other fault.
    int Error = 0;
};

// The bytes of a whole sector as a drive's READ CD gives them: the sync
// pattern, the header, for mode 2 the subheader, the data and its EDC and
// ECC (or, in form 2, 2324 bytes of data and the EDC).
inline constexpr size_t RawSectorBytes = 2352;

// A read of user data that met a mode 2 form 2 sector, whose 2324 bytes of
// data are no 2048-byte block: "sector 20 is mode 2 form 2". A copy takes
// such a file's raw sectors instead.
struct Form2Sector : DiscError {
    explicit Form2Sector(uint64_t sector)
        : DiscError("sector " + std::to_string(sector) + " is mode 2 form 2"), Sector(sector) {}
    uint64_t Sector;
};

// A read of raw sectors where the image keeps only the 2048 bytes of user
// data of each (a plain image, a track of user data alone).
struct NoRawSectors : DiscError {
    NoRawSectors() : DiscError("the image holds only the 2048 bytes of user data of each sector") {}
};

// Where the user data of the disc lies as one run of plain 2048-byte sectors in
// a file: disc byte b is byte Base + b of the file Fd.
struct PlainSpan {
    int Fd = -1;
    uint64_t Base = 0;
    // The file may have holes (fewer blocks on the disk than its size needs),
    // which a copy then keeps.
    bool Sparse = false;
};

class Disc {
public:
    virtual ~Disc() = default;
    // Bytes of user data on the disc (its blocks times 2048).
    virtual uint64_t Size() const = 0;
    // Reads count bytes from disc byte offset into buffer; stops short at the end
    // of the disc and returns how many bytes were read. Throws DiscError when the
    // image cannot be read there (an I/O error, a sector that holds no user data
    // of a data track).
    virtual size_t Read(uint64_t offset, char* buffer, size_t count) = 0;
    // The plain run of the data, when the image keeps it as one; lets a copy go
    // through the kernel without passing the bytes through the reader.
    virtual std::optional<PlainSpan> Plain() const { return std::nullopt; }
    // The most bytes that one read of a copy asks for: a drive is read in
    // pieces it completes quickly (Drive.h), every other disc in any size.
    virtual uint64_t ReadStep() const { return UINT64_MAX; }

    // Reads count whole sectors (RawSectorBytes each) from sector first on
    // into buffer, as a drive's READ CD gives them; stops short at the end of
    // the disc and returns how many were read. The sectors are those at their
    // addresses (a later session's descriptors stand in at blocks 16 on for
    // Read alone). Throws NoRawSectors where the image keeps less than the
    // whole sector, as a plain image does everywhere, and DiscError where it
    // cannot be read.
    virtual size_t ReadRawSectors(uint64_t first, char* buffer, size_t count) {
        (void)first, (void)buffer, (void)count;
        throw NoRawSectors();
    }

    // What lies at disc byte offset where no data track holds it, as a read
    // there would say: "range lies in audio track 2", "range lies in the gap
    // before track 3". Nothing where the image does not tell, or where the
    // offset lies in a data track or past every track it describes.
    virtual std::optional<std::string> Outside(uint64_t offset) const {
        (void)offset;
        return std::nullopt;
    }
};

// Opens the image or device at path, recognising its form by its name and its
// first bytes. Throws DiscError.
std::unique_ptr<Disc> OpenDisc(const std::string& path);

// A file or device of plain 2048-byte sectors (.iso, /dev/cdrom).
std::unique_ptr<Disc> OpenPlainImage(const std::string& path);

}  // namespace kelvar
