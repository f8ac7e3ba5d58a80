#pragma once

// Moves through the directory tree: into the directory under the cursor, up to
// the parent, back to the root. Each move ends in a dump job and LoadListing.

#include "catalogue/Program.h"

namespace orblis {

// Return: EnterDirectory on a directory, GoToParent on the ParentEntry, else nothing.
void ReturnKey(Program& program);
// BS: GoToParent from any cursor position.
void BsKey(Program& program);
void EnterDirectory(Program& program);
// The yen key: OpenDisc from its first step.
void GoToRoot(Program& program);

}  // namespace orblis
