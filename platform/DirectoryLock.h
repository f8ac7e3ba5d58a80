#pragma once

// One ORBLIS per working directory: two would share the work files, and the
// first to quit would delete them under the other.
//
// The lock must hold in every directory ORBLIS can work in, a directory that
// it may write and enter but not read (a drop box of mode 1733 that belongs to
// someone else) among them, where the directory cannot be opened for an
// advisory lock. So the lock is a name: a socket in the abstract namespace
// (no file anywhere) named after the directory's device and inode, which one
// process at a time can bind, whoever it runs as. Where the directory can be
// opened, it is also locked with flock, which holds across network
// namespaces (containers that share the directory) where the name does not.
// Both are held through descriptors that stay open until the process ends
// and are closed on exec, so the lock goes with the process however that
// ends, no child holds it, and nothing is left behind.

#include <string>

namespace orblis::platform {

struct DirectoryLockOutcome {
    enum class Kind {
        Taken,      // held for the rest of the run
        Busy,       // another process holds it
        Impossible  // neither the name nor the flock can be had: Reason says why
    };
    Kind Result = Kind::Taken;
    std::string Reason;  // the system's reason, for Impossible
};

// Takes the lock of the current directory for the rest of the run.
DirectoryLockOutcome LockWorkingDirectory();

}  // namespace orblis::platform
