#pragma once

// The progress line of a reader job that runs long: row 25 from column 4 in
// colour 15, within the 64 columns a failure line takes, so the page
// indicator stays beside it:
//
//   コピー中 3/10個  45% README.TXT;1                        1.2MB/s
//
// the job's word, files done of files, bytes done as a percentage, the name
// being written, and the rate at the right end.

#include <string>
#include <string_view>

#include "model/Platform.h"
#include "screen/Console.h"

namespace orblis {

inline constexpr int ProgressLineWidth = 64;

// A rate in the screen's short form, K and M counted in 1024s: "850B/s",
// "600KB/s", "1.2MB/s".
std::string ProgressRate(int64_t rate);

// Writes the line for progress over the 64 columns (blanks where it ends
// short): the word and the counts as texts of the program, the name as a text
// of the disc (every byte a cell, as the list's names are), cut to the room
// left. Leaves the cursor after the line and the colour code at 15.
void DrawProgressLine(Console& console, std::string_view word, const ReaderProgress& progress);

}  // namespace orblis
