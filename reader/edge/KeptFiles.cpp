#include "reader/edge/KeptFiles.h"

#include <vector>

namespace kelvar {
namespace {

struct KeptFile {
    dev_t Device;
    ino_t Inode;
    std::string What;
};

// A handful at most: the image, the files of its sheet, the job file.
std::vector<KeptFile>& Kept() {
    static std::vector<KeptFile> kept = [] {
        std::vector<KeptFile> files;
        struct stat self;
        if (stat("/proc/self/exe", &self) == 0) {
            files.push_back({self.st_dev, self.st_ino, "the reader itself"});
        }
        return files;
    }();
    return kept;
}

}  // namespace

void KeepFile(const struct stat& status, std::string_view what) {
    for (const KeptFile& file : Kept()) {
        if (file.Device == status.st_dev && file.Inode == status.st_ino) return;
    }
    Kept().push_back({status.st_dev, status.st_ino, std::string(what)});
}

std::optional<std::string> WhyKept(const std::string& name) {
    struct stat status;
    if (lstat(name.c_str(), &status) != 0) return std::nullopt;
    return WhyKept(status);
}

std::optional<std::string> WhyKept(const struct stat& status) {
    for (const KeptFile& file : Kept()) {
        if (file.Device == status.st_dev && file.Inode == status.st_ino) {
            return "would replace " + file.What;
        }
    }
    return std::nullopt;
}

}  // namespace kelvar
