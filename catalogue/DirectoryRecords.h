#pragma once

// Decoding of the DumpFile: the volume descriptor dump that OpenDisc reads and
// the ISO 9660 directory records of a directory dump, walked into the rows of
// the EntryTable.

#include <cstdint>

#include "catalogue/Program.h"

namespace orblis {

inline constexpr const char* DumpFileName = "orblis$.dat";

// Walks the first DirLength bytes of the DumpFile into rows EntryCount + 1 on,
// adding to FileCount and FileBytes; stops after row 4096. Expects EntryCount,
// FileCount and FileBytes set to 0 by the caller. Draws nothing.
void DecodeDirectory(Program& program);

// The 17-character EntryStamp text of the six date bytes at stamp[0..5].
Bytes StampText(const unsigned char stamp[6]);

}  // namespace orblis
