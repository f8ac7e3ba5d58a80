#include "reader/edge/KeptFiles.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace kelvar {
namespace {

struct KeptFile {
    FileStatus Status;
    std::string What;
};

// Whether two statuses are of one file, however it is reached.
bool SameFile(const FileStatus& kept, const FileStatus& other) {
    if (kept.Identity == other.Identity) return true;
    // Another view of the same file system: a FUSE file system that passes
    // the inode numbers through gives the file's own number, size and times.
    return kept.Regular && other.Regular && kept.Identity.Inode == other.Identity.Inode &&
           kept.Size == other.Size && kept.Modified == other.Modified &&
           kept.Changed == other.Changed;
}

void Note(std::vector<KeptFile>& files, const std::string& path, std::string_view what,
          bool follow) {
    struct stat status;
    if ((follow ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) return;
    files.push_back({StatusOf(status), std::string(what)});
}

// The directory of the running executable, "/" ended.
std::string OwnDirectory() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    const std::string self(path, static_cast<size_t>(length));
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}

// A handful at most: the programs and the work files, the image, the files
// of its sheet, the job file.
std::vector<KeptFile>& Kept() {
    static std::vector<KeptFile> kept = [] {
        std::vector<KeptFile> files;
        Note(files, "/proc/self/exe", "the reader itself", true);
        const std::string directory = OwnDirectory();
        if (!directory.empty()) Note(files, directory + "orblis", "orblis", true);
        Note(files, "/proc/" + std::to_string(getppid()) + "/exe",
             "the program that runs the reader", true);
        // The work files of the directory the copies go to: orblis's job file
        // (the dump is written as its own target) and the list file.
        Note(files, "orblis$.tmp", "orblis's job file", false);
        Note(files, "kelvar.lst", "the list file kelvar.lst", false);
        return files;
    }();
    return kept;
}

}  // namespace

void KeepFile(const struct stat& status, std::string_view what) {
    const FileStatus kept = StatusOf(status);
    for (KeptFile& file : Kept()) {
        if (file.Status.Identity == kept.Identity) {
            // The run's own name for it says more than the directory's.
            file.What = std::string(what);
            return;
        }
    }
    Kept().push_back({kept, std::string(what)});
}

std::optional<std::string> WhyKept(const std::string& name) {
    const std::optional<FileStatus> status = StatusAt(name);
    if (!status) return std::nullopt;
    return WhyKept(*status);
}

std::optional<std::string> WhyKept(const FileStatus& status) {
    for (const KeptFile& file : Kept()) {
        if (SameFile(file.Status, status)) return "would replace " + file.What;
    }
    return std::nullopt;
}

}  // namespace kelvar
