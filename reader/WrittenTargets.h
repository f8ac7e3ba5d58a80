#pragma once

// The copies one job has made so far, by the file each became. Two lines of a
// job can name one file without bearing one name: A.TXT;1 and A.TXT;2 both
// become A.TXT, a character of Shift-JIS can be spelt in two or three codes
// that become one in UTF-8, and a file system that ignores letter case takes
// a.txt for A.TXT. The later line would leave its bytes where the earlier
// one's were, and nothing would tell that a file was lost; so it is refused,
// unless it asks for the very same ranges again (a list file that holds a use
// twice), which makes the very same file.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "reader/TargetRuns.h"

namespace kelvar {

class WrittenTargets {
public:
    // Before run is written under name, its file name in the current
    // directory. Throws LineError "would replace A.TXT, written by line 3"
    // when the file of that name is one that an earlier run of the job made
    // from other ranges of the disc, and "would replace the disc image" (and
    // the like) when it is one the run reads (KeptFiles), the dump file
    // included. One look at the name serves both.
    void Check(const std::string& name, const TargetRun& run);
    // After run has been written under name, which Check was asked about.
    void Wrote(const std::string& name, const TargetRun& run);

private:
    using FileKey = std::pair<dev_t, ino_t>;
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

    std::map<FileKey, Written> written_;
    // The file of the name Check was asked about, which the copy replaces; its
    // number may be given to a later file.
    std::optional<FileKey> replaced_;
};

}  // namespace kelvar
