#pragma once

// One ORBLIS per working directory: two would share the work files, and the
// first to quit would delete them under the other. The lock is an advisory
// lock (flock) on the directory itself, held through a descriptor that stays
// open until the process ends and is closed on exec, so it goes with the
// process however that ends, no child holds it, and no lock file is left.

namespace orblis::platform {

// Takes the lock of the current directory for the rest of the run. False when
// another process holds it. Where the directory cannot be opened or its file
// system takes no locks, nothing can be known of another run: true.
bool LockWorkingDirectory();

}  // namespace orblis::platform
