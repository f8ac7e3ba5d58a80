#pragma once

// Start-up and the two steps that load a listing: OpenDisc (the volume
// descriptor and the root) and LoadListing (decode, reset the view, redraw).

#include <cstdint>
#include <string_view>

#include "catalogue/Program.h"

namespace orblis {

// Sets JobLeadNumber, blanks the text screen's rows 1 to 24 (ClearWindow and a
// line end, row 25 being the frame's), then runs OpenDisc. The EntryTable comes
// with the Program, and the platform arms the forced-stop key before this runs.
void StartUp(Program& program);

// Reads the volume descriptor dump, takes VolumeLabel and the root's location
// (see RootLocationOf), sets CurrentPath to ":\", dumps the root and runs
// LoadListing with the failure line of the first of the two jobs that failed.
void OpenDisc(Program& program);

// Decodes the first dirLength bytes of the dump file into the EntryTable,
// resets page, cursor and tags and runs RedrawScreen; then shows readerFailure,
// the failure line of the dump job, on row 25 when there is one, or else, when
// the directory holds more records than the table's 4096 rows, how many it
// holds and how many are shown ("5000件中4096件を表示"; records that
// --long-names hides, RR_MOVED and relocated directories, are not counted);
// either stays until the bar is drawn again. Returns to its caller, which goes
// back to the MainLoop.
void LoadListing(Program& program, int64_t dirLength, std::string_view readerFailure);

// Whether SHIFT is held, asked of the keyboard when a handler whose action
// depends on it runs; nothing keeps the answer between keys.
bool ReadShiftState(Program& program);

}  // namespace orblis
