#pragma once

// The disc's directory records of the files a job file copies, found by the
// first block of each line's range: what a copy takes from its record, the
// recording time, the name its author gave it, its zisofs compression, its
// XA attributes and the kind of file Rock Ridge says it is, and whether two
// lines are extents of one recorded file.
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
// The directories are read only when a line asks for a record not yet found,
// and only as far as it needs: the trees (the primary one and the Joliet one)
// are walked breadth first from their roots, one directory at a time and a
// piece of it at a time, the tree orblis names files from first. Every
// directory is read once and a directory met again (a loop) is passed over,
// so that a search that finds nothing has read each directory of the disc
// once: the cost grows with the directories read, and every record of a disc
// of any size can be reached. Only the records of the blocks the job's lines
// begin at are kept, in a compact form.

#include <time.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "format/SystemUse.h"
#include "format/XaAttributes.h"
#include "reader/disc/Zisofs.h"
#include "reader/images/Disc.h"
#include "reader/jobs/JobFile.h"

namespace kelvar {

using format::FileKind;
using format::SystemUseEntries;

// What the record of a copy target says, when it was found.
struct RecordedFile {
    // A record of the line's first block and name is on the disc.
    bool Found = false;
    // The name its author gave it, as UTF-8, when the line names the record by
    // its long form; not checked for use as a file name.
    std::optional<std::string> Name;
    std::optional<timespec> Modified;  // the recording time, when it is a valid one
    // The data to decompress: the line names a zisofs file by its long form
    // and asks for its uncompressed size.
    std::optional<ZisofsFile> Compressed;
    // What Rock Ridge says the file is, when the line names it by its Rock
    // Ridge name (without that, a record is what ISO 9660 says: a file), and
    // a symbolic link's target.
    FileKind Kind = FileKind::Regular;
    std::string LinkTarget;
    // The XA attributes of its system use area, on a CD-ROM XA disc.
    std::optional<format::XaAttributes> Xa;
};

// The first blocks of the lines a job copies, gathered as the job file is
// checked: four bytes a line, whatever the job's length.
class WantedExtents {
public:
    // A line of a copy; the dump's is left out.
    void Add(const JobLine& line);
    bool Wants(uint32_t extent) const;
    // Where extent stands among the blocks wanted (Wants must hold).
    size_t SlotOf(uint32_t extent) const;
    size_t Size() const;

private:
    void Sort() const;

    mutable std::vector<uint32_t> blocks_;
    mutable bool sorted_ = true;
};

class RecordIndex {
public:
    struct Limits {
        // Read of one directory: its record's size, as far as the disc goes.
        uint64_t DirectoryBytes = UINT32_MAX;
        // Directories and CE areas in all; 0: the disc's size and 64 MiB more,
        // which no disc's directories need, each directory read once.
        uint64_t TotalBytes = 0;
        uint64_t Directories = UINT64_MAX;     // read of each tree
        uint64_t Records = uint64_t{1} << 24;  // file records held, of both trees
    };

    // Looks for the records of the files wanted; reads nothing yet.
    RecordIndex(Disc& disc, WantedExtents wanted, Limits limits);
    RecordIndex(Disc& disc, WantedExtents wanted)
        : RecordIndex(disc, std::move(wanted), Limits{}) {}
    // Looks for the records of the copy lines among lines (the dump's are
    // left out).
    RecordIndex(Disc& disc, std::span<const JobLine> lines, Limits limits);
    RecordIndex(Disc& disc, std::span<const JobLine> lines) : RecordIndex(disc, lines, Limits{}) {}

    // The record of the file that the run of lines of one target copies (a
    // TargetRun: the first line's start and target say which).
    // Reads directories until it is found or none is left to read.
    RecordedFile Find(std::span<const JobLine> target);

    // Whether next's range is the extent of one recorded file that comes
    // right after previous's: previous's record has the multi-extent flag and
    // next's record follows it in the same directory. False where either
    // record is not found: the lines are then not joined.
    bool SameFile(const JobLine& previous, const JobLine& next);

    // Directories read so far, of both trees.
    uint64_t DirectoriesRead() const { return directoriesRead_; }

private:
    enum class TreeKind : uint8_t { Primary, Joliet };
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
        // The record before, in the directory being read, is a file's with
        // the multi-extent flag.
        bool AfterMultiExtent = false;
    };
    // Where a record stands: only SameFile asks, of a record with the
    // multi-extent flag and of the one after it.
    struct Place {
        uint32_t Directory;  // the first block of the directory that holds it
        uint32_t Offset;     // its byte within that directory
    };
    // One record of a wanted block. Its names stand in names_; what few
    // records have (zisofs, XA attributes, a link's target, the place of a
    // record that may be one extent of several) stands in tables beside it,
    // by the record's number.
    struct Indexed {
        uint32_t Names;  // where its identifier begins in names_; the Rock Ridge
                         // name and a link's target follow it
        uint32_t Next;   // the next record of the same block, or None
        uint16_t RockRidgeLength;
        uint8_t Stamp[7];
        uint8_t Length;  // the record's length byte
        uint8_t IdentifierLength;
        bool Joliet : 1;       // of the Joliet tree, else of the primary one
        bool MultiExtent : 1;  // the file flags' multi-extent bit
        bool HasRockRidgeName : 1;
        bool HasZisofs : 1;  // a ZF entry, which zisofs_ holds with the size
        bool HasXa : 1;      // XA attributes, which xa_ holds
        uint8_t Rock : 3;    // what the PX entry says, a FileKind

        TreeKind Kind() const { return Joliet ? TreeKind::Joliet : TreeKind::Primary; }
    };
    // A job of a million files holds a million of them.
    static_assert(sizeof(Indexed) <= 20);
    static constexpr uint32_t None = UINT32_MAX;

    void Start();
    bool Step(Tree& tree);
    void IndexPiece(Tree& tree, const Directory& directory, std::string_view piece, uint64_t base,
                    bool root);
    void IndexFile(Tree& tree, std::string_view record, uint32_t extent, uint32_t directory,
                   uint64_t offset);
    SystemUseEntries EntriesOf(const Tree& tree, std::string_view record);
    std::optional<std::string> ReadBytes(uint64_t offset, uint64_t count);
    // The record of extent whose name target's first line gives, and what the
    // copy takes from it.
    const Indexed* Match(uint32_t extent, std::span<const JobLine> target,
                         RecordedFile& recorded) const;
    const Indexed* Locate(std::span<const JobLine> target, RecordedFile& recorded);
    std::string_view NameOf(const Indexed& file, size_t skip, size_t length) const;

    Disc& disc_;
    Limits limits_;
    WantedExtents wanted_;
    std::vector<Indexed> records_;
    std::vector<uint32_t> first_;  // of each wanted block (its slot), the first record, or None
    std::string names_;
    // The XA attributes of the records that have them, by record, in order:
    // only the files of XA discs have them.
    std::vector<std::pair<uint32_t, format::XaAttributes>> xa_;
    struct Compressed {
        ZisofsEntry Entry;
        uint32_t Size;  // the record's data length: the compressed file's
    };
    std::vector<std::pair<uint32_t, Compressed>> zisofs_;
    std::vector<std::pair<uint32_t, uint16_t>> links_;  // the length of a link's target
    std::vector<std::pair<uint32_t, Place>> places_;
    // The names of the record indexed last, which the next extents of a file
    // recorded in several share rather than hold again.
    uint32_t lastNames_ = 0;
    uint32_t lastNamesLength_ = 0;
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
