#pragma once

// The copies one job has made so far, by the file each became. Two lines of a
// job can name one file without bearing one name: A.TXT;1 and A.TXT;2 both
// become A.TXT, a character of Shift-JIS can be spelt in two or three codes
// that become one in UTF-8, and a file system that ignores letter case takes
// a.txt for A.TXT. The later line would leave its bytes where the earlier
// one's were, and nothing would tell that a file was lost; so it is refused,
// unless it asks for the very same ranges again (a list file that holds a use
// twice), which makes the very same file.
//
// A job of a million files makes a million of them, so the common one is kept
// in 16 bytes: its inode number, the line that made it and its one range as a
// block and a count, in a table of open addressing sized for the job's
// targets (17 bytes a file). A file that does not fit that form (another device, an inode
// number or a line number past 32 bits, a range that is not one whole-block
// start and a 32-bit count) is kept whole beside it. Both are exact: no hash
// stands in for a name or a range.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reader/edge/TargetFile.h"
#include "reader/jobs/TargetRuns.h"

namespace kelvar {

class WrittenTargets {
public:
    // Room for targets files made without growing.
    void Reserve(uint64_t targets);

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

    // Files held, in the table and beside it.
    size_t Size() const { return used_ + others_.size(); }
    size_t HeldWhole() const { return others_.size(); }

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
    // A file of the table; Line 0 is a free slot.
    struct Slot {
        uint32_t Inode = 0;
        uint32_t Line = 0;
        uint32_t Block = 0;
        uint32_t Count = 0;
    };
    static_assert(sizeof(Slot) == 16);

    static Ranges RangesOf(const TargetRun& run);
    static Written Unpacked(const Slot& slot);
    std::optional<Slot> Packed(const FileIdentity& made, const Written& written) const;
    std::optional<Written> Find(const FileIdentity& file) const;
    void Erase(const FileIdentity& file);
    void Insert(const Slot& slot);
    size_t Home(uint32_t inode) const;
    void Grow(size_t slots);
    void Check(const FileStatus& existing, const std::string& name, const TargetRun& run);

    std::vector<Slot> slots_;
    size_t used_ = 0;
    std::optional<uint64_t> device_;  // of the files in the table: the first one made
    std::map<FileIdentity, Written> others_;
    // The file that the copy replaces, which Check was asked about; its
    // number may be given to a later file.
    std::optional<FileIdentity> replaced_;
};

}  // namespace kelvar
