#pragma once

// The copies one job has made so far, by the file each became. Two lines of a
// job can name one file without bearing one name: A.TXT;1 and A.TXT;2 both
// become A.TXT, a character of Shift-JIS can be spelt in two or three codes
// that become one in UTF-8, and a file system that ignores letter case takes
// a.txt for A.TXT. The later line would leave its bytes where the earlier
// one's were, and nothing would tell that a file was lost; so it is refused,
// unless it asks for the very same ranges again (a list file that holds a use
// twice), which makes the very same file.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "reader/edge/TargetFile.h"
#include "reader/jobs/TargetRuns.h"

namespace kelvar {

class WrittenTargets {
public:
    // What a commit of run under name, its file name in the current
    // directory, asks of the file that bears the name before it replaces it
    // (TargetFile::Commit). Throws LineError "would replace A.TXT, written by
    // line 3" when that file is one that an earlier run of the job made from
    // other ranges of the disc, and "would replace the disc image" (and the
    // like) when it is one the run reads (KeptFiles), the dump file included.
    // Name and run must outlive the check.
    ReplaceCheck CheckFor(const std::string& name, const TargetRun& run);
    // The same check at once, of the file that bears name now, if any.
    void CheckNow(const std::string& name, const TargetRun& run);
    // After run has been written as the file made, its check having been
    // asked for (or not needed: the name was new).
    void Wrote(const FileIdentity& made, const TargetRun& run);

private:
    struct Ranges {
        std::array<std::pair<int64_t, int64_t>, 3> Held{};  // start and count of each line held
        size_t Count = 0;
        bool operator==(const Ranges&) const = default;
    };
    struct Written {
        int64_t FirstLine = 0;
        Ranges Asked;
    };
    static Ranges RangesOf(const TargetRun& run);
    void Check(const FileStatus& existing, const std::string& name, const TargetRun& run);

    std::map<FileIdentity, Written> written_;
    // The file that the copy replaces, which Check was asked about; its
    // number may be given to a later file.
    std::optional<FileIdentity> replaced_;
};

}  // namespace kelvar
