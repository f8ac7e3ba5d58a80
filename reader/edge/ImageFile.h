#pragma once

// The files an image is kept in, as the readers of sheets and descriptors see
// them: an open file with its size and the name to show in messages, the
// search for a file that a sheet names beside the sheet, and the reading of a
// sheet or descriptor into memory with a bound on its size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "posix/UniqueFd.h"

namespace kelvar {

// Reads up to count bytes of the file open on fd at offset into buffer,
// retrying short reads; returns fewer only at the end of the file. Throws
// DiscError "<shown>: <reason>" on an I/O error.
size_t ReadFully(int fd, uint64_t offset, char* buffer, size_t count, const std::string& shown);

// What the sectors of a track are read from: a file of the image, or the
// data a compressed image holds, as the readers of raw sectors see it.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    // Bytes it holds.
    virtual uint64_t Size() const = 0;
    // The name messages give it.
    virtual const std::string& Shown() const = 0;
    // Reads up to count bytes at offset into buffer; fewer only at its end.
    // Throws DiscError when they cannot be read.
    virtual size_t ReadAt(uint64_t offset, char* buffer, size_t count) const = 0;
    // The bytes at offset, as many of count as it holds.
    std::string ReadAt(uint64_t offset, size_t count) const;
    // The open file whose bytes these are, for copies through the kernel;
    // -1 when there is none.
    virtual int Fd() const { return -1; }
};

// A regular file open for reading. Closes it when destroyed.
class ImageFile final : public ImageSource {
public:
    // Opens path without waiting on it (OpenInput). Throws DiscError
    // "<shown>: <reason>" when it cannot be opened or is not a regular file.
    ImageFile(const std::string& path, std::string shown);
    // The same for a file that the sheet or descriptor at sheet names as
    // shown; its messages then read "<sheet>: file "<shown>": <reason>".
    ImageFile(const std::string& path, std::string shown, const std::string& sheet);
    ImageFile(ImageFile&& other) noexcept = default;
    ImageFile& operator=(ImageFile&&) = delete;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    int Fd() const override { return fd_.Get(); }
    uint64_t Size() const override { return size_; }
    // The name messages give the file: as a sheet names it, or the path given.
    const std::string& Shown() const override { return shown_; }

    // ReadFully on this file.
    size_t ReadAt(uint64_t offset, char* buffer, size_t count) const override;
    using ImageSource::ReadAt;

private:
    posix::UniqueFd fd_;
    uint64_t size_ = 0;
    std::string shown_;
    std::string subject_;  // what its messages begin with
};

// The whole of a sheet or descriptor at path. Throws DiscError
// "<path>: <reason>" when it cannot be read, and
// "<path>: <what> is larger than <limit> bytes" past limit.
std::string ReadDescriptor(const std::string& path, const std::string& what, size_t limit);

// Where the file that a sheet or descriptor at sheet names as name lies: name
// taken beside the sheet with its folders ("/" or "\" between them; an
// absolute or drive-letter name too is taken beside the sheet), then with
// ever fewer of its leading folders down to the bare file name; each part
// matched without regard to ASCII letter case where the exact name is missing
// (the first in byte order when several match). Nothing when nothing but
// folders matches.
std::optional<std::string> FindBeside(const std::string& sheet, const std::string& name);

// Whether name, as a sheet or descriptor names a file, climbs out of the
// sheet's folder: a ".." among its parts ("/" or "\" between them). Such a
// name is refused, not looked for; FindBeside finds nothing for it.
bool LeavesTheFolder(const std::string& name);

// text as a message shows a name taken from an image: in double quotes, with
// well-formed UTF-8 characters as they are and every other byte (control
// characters, '"', '\', bytes of no UTF-8 character such as Shift-JIS)
// written as \xNN, so that no byte of the image reaches a terminal raw.
std::string Quoted(std::string_view text);

// The image's path with its extension (if any) replaced by extension.
std::string WithExtension(const std::string& path, const std::string& extension);

// The extension of path's last part, from its last '.', in lower case; empty
// when it has none.
std::string LowerExtension(const std::string& path);

}  // namespace kelvar
