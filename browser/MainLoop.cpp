#include "browser/MainLoop.h"

#include "browser/Cursor.h"
#include "browser/KeyTable.h"

namespace orblis {

void MainLoop(Program& program) {
    for (;;) {
        CheckForcedStop(program);
        // Waits for the next key rather than polling; a forced stop ends the
        // wait with an empty key, and the check above then acts on it.
        HandleKey(program, program.Keys.ReadKey(true));
    }
}

void HandleKey(Program& program, const Bytes& key) {
    const KeyBinding* binding = FindKeyBinding(key);
    if (binding == nullptr) return;
    // An empty listing (a failed or damaged dump) leaves in the table only rows
    // of an earlier directory; no key may read them.
    if (binding->NeedsEntry && !CursorOnEntry(program.State)) return;
    CheckForcedStop(program);
    binding->Handler(program);
}

}  // namespace orblis
