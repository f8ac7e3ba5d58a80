#include "reader/edge/KeptFiles.h"

#include <vector>

namespace kelvar {
namespace {

struct KeptFile {
    FileIdentity Identity;
    std::string What;
};

// A handful at most: the image, the files of its sheet, the job file.
std::vector<KeptFile>& Kept() {
    static std::vector<KeptFile> kept = [] {
        std::vector<KeptFile> files;
        struct stat self;
        if (stat("/proc/self/exe", &self) == 0) {
            files.push_back({IdentityOf(self), "the reader itself"});
        }
        return files;
    }();
    return kept;
}

}  // namespace

void KeepFile(const struct stat& status, std::string_view what) {
    for (const KeptFile& file : Kept()) {
        if (file.Identity == IdentityOf(status)) return;
    }
    Kept().push_back({IdentityOf(status), std::string(what)});
}

std::optional<std::string> WhyKept(const std::string& name) {
    const std::optional<FileIdentity> identity = IdentityAt(name);
    if (!identity) return std::nullopt;
    return WhyKept(*identity);
}

std::optional<std::string> WhyKept(const FileIdentity& identity) {
    for (const KeptFile& file : Kept()) {
        if (file.Identity == identity) {
            return "would replace " + file.What;
        }
    }
    return std::nullopt;
}

}  // namespace kelvar
