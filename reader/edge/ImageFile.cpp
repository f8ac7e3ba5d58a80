#include "reader/edge/ImageFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "format/Escaping.h"
#include "reader/edge/KeptFiles.h"
#include "reader/edge/OpenInput.h"
#include "reader/images/Disc.h"

namespace kelvar {
namespace {

// Whether path names something that is no folder. A FIFO or a device found
// so is refused when it is opened, with what it is.
bool IsFileOfAnyKind(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The entry of folder whose name is part, exactly or else in other letter
// cases; nothing when there is none.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& part) {
    const std::string exact = folder + "/" + part;
    struct stat status;
    if (lstat(exact.c_str(), &status) == 0 || part == ".") return exact;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> matches;
    while (const dirent* entry = readdir(dir)) {
        if (SameIgnoringCase(entry->d_name, part)) matches.emplace_back(entry->d_name);
    }
    closedir(dir);
    if (matches.empty()) return std::nullopt;
    std::sort(matches.begin(), matches.end());
    return folder + "/" + matches.front();
}

std::optional<std::string> FindParts(std::string folder, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        auto found = FindEntry(folder, part);
        if (!found) return std::nullopt;
        folder = std::move(*found);
    }
    if (!IsFileOfAnyKind(folder)) return std::nullopt;
    return folder;
}

// Where the extension of path's last part begins; a leading dot names a
// hidden file and starts no extension.
size_t ExtensionStart(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && dot > nameStart ? dot : std::string::npos;
}

// The folders and the file name of a name as a sheet gives it ("/" or "\\"
// between them, a leading drive letter dropped), without empty parts.
std::vector<std::string> NameParts(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    const bool drive =
        name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
    std::vector<std::string> parts;
    size_t start = drive ? 2 : 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (end > start) parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

ImageFile::ImageFile(const std::string& path, std::string shown) : ImageFile(path, shown, shown) {}

ImageFile::ImageFile(const std::string& path, std::string shown, const std::string& sheet)
    : shown_(std::move(shown)),
      subject_(sheet == shown_ ? shown_ : sheet + ": file " + Quoted(shown_)) {
    OpenedInput opened = OpenInput(path, InputKind::RegularFile);
    if (!opened.Fd.Valid()) throw DiscError(subject_ + ": " + opened.Reason);
    KeepFile(opened.Status, sheet == shown_ ? "the disc image" : "a file of the disc image");
    fd_ = std::move(opened.Fd);
    size_ = static_cast<uint64_t>(opened.Status.st_size);
    // The reader goes through a track front to back; a deeper read-ahead
    // keeps the disk ahead of it.
    posix_fadvise(fd_.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

size_t ReadFully(int fd, uint64_t offset, char* buffer, size_t count, const std::string& shown) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got =
            pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            throw DiscError(shown + ": " + std::strerror(error), error);
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t ImageFile::ReadAt(uint64_t offset, char* buffer, size_t count) const {
    return ReadFully(fd_.Get(), offset, buffer, count, subject_);
}

std::string ImageSource::ReadAt(uint64_t offset, size_t count) const {
    std::string bytes(count, '\0');
    bytes.resize(ReadAt(offset, bytes.data(), count));
    return bytes;
}

std::string ReadDescriptor(const std::string& path, const std::string& what, size_t limit) {
    const ImageFile file(path, path);
    if (file.Size() > limit) {
        throw DiscError(path + ": " + what + " is larger than " + std::to_string(limit) + " bytes");
    }
    return file.ReadAt(0, static_cast<size_t>(file.Size()));
}

std::optional<std::string> FindBeside(const std::string& sheet, const std::string& name) {
    std::string folder = ".";
    if (const size_t slash = sheet.rfind('/'); slash != std::string::npos) {
        folder = slash == 0 ? "/" : sheet.substr(0, slash);
    }
    if (LeavesTheFolder(name)) return std::nullopt;
    const std::vector<std::string> parts = NameParts(name);
    // A name of the machine the sheet was made on (C:\Rips\Disc\game.bin)
    // is looked for beside the sheet with ever fewer of its leading folders.
    for (size_t first = 0; first < parts.size(); ++first) {
        if (auto found = FindParts(folder, {parts.begin() + first, parts.end()})) return found;
    }
    return std::nullopt;
}

bool LeavesTheFolder(const std::string& name) {
    const std::vector<std::string> parts = NameParts(name);
    return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

std::string Quoted(std::string_view text) { return '"' + format::EscapedText(text, "\"\\") + '"'; }

std::string WithExtension(const std::string& path, const std::string& extension) {
    const size_t dot = ExtensionStart(path);
    return dot == std::string::npos ? path + extension : path.substr(0, dot) + extension;
}

std::string LowerExtension(const std::string& path) {
    const size_t dot = ExtensionStart(path);
    if (dot == std::string::npos) return "";
    std::string extension = path.substr(dot);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

}  // namespace kelvar
