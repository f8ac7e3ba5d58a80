#pragma once

// The disc's directory records of the files a job file copies, found by the
// first block of each file's data: what a copy takes from its record, the
// recording time, the name its author gave it, its zisofs compression and
// its XA attributes.
//
// A job line names a file only by its range and a name, so the reader looks
// for the record itself: the record whose extent begins at the line's start
// and whose name the line's target is, in one of the forms orblis gives it
// (RecordedName.h): its identifier byte for byte; its Rock Ridge name (NM
// entries, continued through CE areas); its Joliet name, without a version
// suffix; or an identifier that is UTF-8 (a level-4 or relaxed one), decoded.
// Records that share an extent (empty files, hard links) are told apart by
// that name. Lists written long before, replayed with the same disc, find
// their records the same way.
//
// The directories are read only when a copy asks for a record not yet found,
// and only as far as it needs: the trees (the primary one and the Joliet one)
// are walked breadth first from their roots, one directory at a time, the
// tree orblis names files from first. Every directory is read once; a
// directory met again (a loop) is passed over; the work is capped (Limits).

#include <time.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "format/SystemUse.h"
#include "format/XaAttributes.h"
#include "reader/disc/Zisofs.h"
#include "reader/images/Disc.h"
#include "reader/jobs/JobFile.h"

namespace kelvar {

using format::SystemUseEntries;

// What the record of a copy target says, when it was found.
struct RecordedFile {
    // The name its author gave it, as UTF-8, when the line names the record by
    // its long form; not checked for use as a file name.
    std::optional<std::string> Name;
    std::optional<timespec> Modified;  // the recording time, when it is a valid one
    // The data to decompress: the line names a zisofs file by its long form
    // and asks for its uncompressed size.
    std::optional<ZisofsFile> Compressed;
    // The XA attributes of its system use area, on a CD-ROM XA disc.
    std::optional<format::XaAttributes> Xa;
};

// The first blocks of the files a job copies, gathered from the first line of
// each of its target runs as the job file is checked. However long the job, it
// holds a bounded number of them: past that it wants every file, and the
// index is then bounded by its own limits alone.
class WantedExtents {
public:
    static constexpr size_t MaxHeld = size_t{1} << 16;

    // The first line of a run that makes one target; the dump's is left out.
    void Add(const JobLine& first);
    bool Wants(uint32_t extent) const { return all_ || blocks_.count(extent) != 0; }

private:
    std::unordered_set<uint32_t> blocks_;
    bool all_ = false;
};

class RecordIndex {
public:
    struct Limits {
        uint64_t DirectoryBytes = uint64_t{16} << 20;  // read of one directory
        uint64_t TotalBytes = uint64_t{64} << 20;      // directories and CE areas in all
        uint64_t Directories = 65536;                  // read of each tree
        uint64_t Records = uint64_t{1} << 18;          // file records held, of both trees
    };

    // Looks for the records of the files wanted; reads nothing yet.
    RecordIndex(Disc& disc, WantedExtents wanted, Limits limits);
    RecordIndex(Disc& disc, WantedExtents wanted)
        : RecordIndex(disc, std::move(wanted), Limits{}) {}
    // Looks for the records of the copy targets among lines (the dump's are
    // left out).
    RecordIndex(Disc& disc, std::span<const JobLine> lines, Limits limits);
    RecordIndex(Disc& disc, std::span<const JobLine> lines) : RecordIndex(disc, lines, Limits{}) {}

    // The record of the file that the run of lines of one target copies (a
    // TargetRun: the first line's start and target say which).
    // Reads directories until it is found or none is left to read.
    RecordedFile Find(std::span<const JobLine> target);

    // Directories read so far, of both trees.
    uint64_t DirectoriesRead() const { return directoriesRead_; }

private:
    enum class TreeKind { Primary, Joliet };
    struct Directory {
        uint32_t Extent;
        uint32_t Size;
    };
    struct Tree {
        TreeKind Kind;
        std::deque<Directory> Pending;
        std::unordered_set<uint32_t> Read;
        uint64_t DirectoriesRead = 0;
        uint8_t Skip = 0;        // bytes each system use area skips (SP)
        bool RockRidge = false;  // the root's own record begins with SP
        bool Present = false;    // the disc has this tree
        bool Exhausted = false;
    };
    struct Indexed {
        TreeKind Kind;
        std::string Identifier;  // as recorded: ISO 9660 bytes, or UCS-2 for Joliet
        std::optional<std::string> RockRidgeName;
        uint8_t Stamp[7];
        uint32_t Size;
        std::optional<ZisofsEntry> Zisofs;
        std::optional<format::XaAttributes> Xa;
    };

    void Start();
    bool Step(Tree& tree);
    void IndexDirectory(Tree& tree, const std::string& bytes, bool root);
    void IndexFile(Tree& tree, std::string_view record, uint32_t extent);
    SystemUseEntries EntriesOf(const Tree& tree, std::string_view record);
    std::optional<std::string> ReadBytes(uint64_t offset, uint64_t count);
    std::optional<RecordedFile> Match(uint32_t extent, std::span<const JobLine> target) const;

    Disc& disc_;
    Limits limits_;
    WantedExtents wanted_;
    uint64_t recordsHeld_ = 0;
    std::unordered_map<uint32_t, std::vector<Indexed>> records_;
    Tree primary_{TreeKind::Primary, {}, {}};
    Tree joliet_{TreeKind::Joliet, {}, {}};
    bool started_ = false;
    uint64_t bytesRead_ = 0;
    uint64_t directoriesRead_ = 0;
};

// The first block of the file a line's range begins, when the start is a
// whole block: start / 2048. A negative start is a list written with 32-bit
// offsets, where an extent near the top of the 32-bit range (bsdtar gives
// empty files -16, -17, ...) came out negative: its block is start / 2048 as
// a 32-bit number.
std::optional<uint32_t> ExtentOfStart(int64_t start);

}  // namespace kelvar
