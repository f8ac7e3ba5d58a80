#pragma once

// Moves through the directory tree: into the directory under the cursor, up to
// the parent, back to the root. Each move ends in a dump job and LoadListing.

#include "catalogue/Program.h"

namespace orblis {

// Return: EnterDirectory on a directory, up to the parent on the parent entry,
// else nothing; nothing either when CursorIndex is no row of the listing (an
// empty listing keeps an earlier directory's rows in the table). Nothing at
// the root, whose parent entry is the root again.
void ReturnKey(Program& program);
// BS: up to the parent from any cursor position, through the first parent
// entry of rows 1 to EntryCount; without one (a directory of length 0 has no
// records at all), back to the directory it was entered from, as dumped then.
// Nothing at the root.
void BsKey(Program& program);
// Into the directory of row CursorIndex: CurrentPath gets its name, then the
// dump job and LoadListing.
void EnterDirectory(Program& program);
// The yen key: OpenDisc, which reads the volume descriptor again.
void GoToRoot(Program& program);

}  // namespace orblis
