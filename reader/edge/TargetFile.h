#pragma once

// A target written atomically: the bytes go into a file of no name, or of a
// hidden temporary name, beside the target, which takes the target's name only
// when it is complete. Until then an existing file of that name stays as it
// was, and whatever goes wrong, no partial file is left behind under the
// target's name.

#include <sys/stat.h>
#include <time.h>

#include <compare>
#include <functional>
#include <optional>
#include <string>

#include "posix/UniqueFd.h"

namespace kelvar {

// Which file a name stands for: its device and inode.
struct FileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

inline FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

// What tells a file apart beside its identity: another view of the same file
// (a bind mount through FUSE, bindfs) has another device but the same inode
// number, size and times to the nanosecond.
struct FileStatus {
    FileIdentity Identity;
    uint64_t Size = 0;
    int64_t Modified = 0;  // nanoseconds since 1970
    int64_t Changed = 0;   // the inode's change time, nanoseconds since 1970
    bool Regular = false;
};

FileStatus StatusOf(const struct stat& status);

// The status of the file (or whatever else: not following a symbolic link)
// that bears name; nothing when there is none.
std::optional<FileStatus> StatusAt(const std::string& name);
// Its identity alone.
std::optional<FileIdentity> IdentityAt(const std::string& name);

// Asked with the status of the file (or whatever else: not following a
// symbolic link) that bears the target's name, just before a commit replaces
// it; throws LineError to keep it, and the copy is then removed.
using ReplaceCheck = std::function<void(const FileStatus& existing)>;

// Makes name a symbolic link to target in the current directory: the link is
// made under a hidden name and renamed over name, which replaces a file or a
// link of that name and never writes through one. check is asked about what
// bears name first, as a commit asks it. Returns the link's identity; throws
// LineError (a directory of that name: "Is a directory").
FileIdentity MakeSymbolicLink(const std::string& name, const std::string& target,
                              const ReplaceCheck& check);

// Sets the size of the file open on fd to size; throws LineError.
void SetFileSize(int fd, uint64_t size);

class TargetFile {
public:
    // How the bytes wait for the target's name.
    enum class Waiting {
        // In a file of no name (O_TMPFILE), linked under the target's name when
        // complete; nothing is seen in the directory until then, and a reader
        // killed outright leaves nothing behind. Where the file system or the
        // system cannot do that, Named is taken instead.
        Unnamed,
        // In a file of the hidden name ".kelvar-PID-N", renamed when complete.
        Named,
    };

    // Creates the file the bytes go into, in the directory of name (the
    // current directory for a name without "/"), with the mode of a new file
    // (0666 less the umask). With durable set, Commit waits until the bytes are
    // on the disk before it replaces an existing file, so that a power cut can
    // never leave the old file emptied; a new file takes its name at once, as
    // cp writes one. Throws LineError.
    TargetFile(std::string name, bool durable, Waiting waiting = Waiting::Unnamed);
    // Removes what was written unless Commit has given it the target's name.
    ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    // Where the bytes are written.
    int Fd() const { return fd_.Get(); }
    // How the bytes wait: Named when Unnamed was asked for and cannot be had.
    Waiting Form() const { return waiting_; }

    // The modification time the file is to have under the target's name. It
    // is set by Commit after the last write and before the file takes the
    // name, so the file is never seen with another.
    void SetModificationTime(const timespec& time) { modified_ = time; }

    // The bytes are all written: sets the modification time and learns which
    // file this is. Commit does it when it has not been done.
    void Complete();

    // Gives the file the target's name, replacing whatever bears it (a file, a
    // symbolic link as such, never the file it points to) once check has let
    // it, and closes it. Returns the identity of the file now of that name.
    // Throws LineError; what was written is removed then.
    //
    // The name is looked at only when it is taken: a new name costs no look
    // of its own, which for many small files is a tenth of their time.
    FileIdentity Commit(const ReplaceCheck& check = {});

private:
    void CommitUnnamed(const ReplaceCheck& check);
    void CommitNamed(const ReplaceCheck& check);
    // Whether a file (or whatever else) bears the target's name; check, if
    // any, is asked about it first and may refuse, removing the copy.
    bool NameTaken(const ReplaceCheck& check);
    void CreateNamed();
    void Rename();
    [[noreturn]] void Fail(int error);
    void Discard();

    std::string name_;
    std::string directory_;  // name's directory, with its "/"; empty for the current one
    std::string temporary_;  // the hidden name, while there is one
    bool durable_;
    Waiting waiting_ = Waiting::Unnamed;
    std::optional<timespec> modified_;
    std::optional<FileIdentity> made_;  // once Complete
    posix::UniqueFd fd_;
};

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporary file being
// written before they end the process as they would have.
void RemoveTemporaryFileOnSignals();

// Removes the temporary files that a reader killed outright (SIGKILL, a power
// cut) left in the current directory: those whose process no longer runs.
void RemoveStaleTemporaryFiles();

}  // namespace kelvar
