#pragma once

// Start-up and the two steps that load a listing: OpenDisc (the volume
// descriptor and the root) and LoadListing (decode, reset the view, redraw).

#include "catalogue/Program.h"

namespace orblis {

// Start-up steps 1, 3, 4 and 5: the table, JobLeadNumber, the blank screen,
// then OpenDisc. (The platform arms the forced-stop key before this runs.)
void StartUp(Program& program);

// Reads the volume descriptor dump, takes VolumeLabel and the root's location
// (see RootLocationOf), sets CurrentPath to ":\", dumps the root and runs
// LoadListing. Starts by forgetting any earlier reader failure.
void OpenDisc(Program& program);

// Decodes the DumpFile into the EntryTable, resets page, cursor and tags and
// runs RedrawScreen; then shows the reader's failure line, if a job failed,
// and clears it. Returns to its caller, which goes back to the MainLoop.
void LoadListing(Program& program);

// ShiftState = 1 when SHIFT is held, else 0.
void ReadShiftState(Program& program);

}  // namespace orblis
