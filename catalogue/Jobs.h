#pragma once

// The job exchange with the sector reader: the JobLine, the JobFile
// "orblis$.tmp", the command line that runs the reader on it, and the dump jobs.

#include <cstdint>
#include <string_view>

#include "catalogue/Program.h"

namespace orblis {

inline constexpr const char* JobFileName = "orblis$.tmp";
inline constexpr const char* ListFileName = "kelvar.lst";
// The reader's name, the JobFile's name and the redirection, joined as one line.
inline constexpr std::string_view ReaderName = "kelvar.exe ";
inline constexpr std::string_view ReaderRedirection = ">nul";

// A number item: " " or "-", the digits, one trailing space.
Bytes NumberItem(int64_t value);
// lead, start and count as number items each followed by one space, then the
// target, in which a CR, an LF and an end-of-text byte 0x1A are each written
// as "_"; without the line end (TextFile::WriteLine adds it). Each CR or LF
// byte of the target is written as "_", so that a name from the disc can never
// split the line into two jobs; every other byte stays as it is.
Bytes JobLine(int64_t lead, int64_t start, int64_t count, std::string_view target);
// "kelvar.exe orblis$.tmp>nul"
Bytes ReaderCommandLine();

// Puts the cursor at row 1, column 80 and runs the reader command line. When the
// reader reports a failed job, keeps the first line it wrote on its standard
// error (see Program::ReaderFailure) and returns it; else returns empty.
Bytes RunReader(Program& program);

// Writes the JobFile with the one JobLine (JobLeadNumber, ReadStart,
// ReadLength, "orblis$.dat") and runs the reader.
void RequestDump(Program& program);
// ReadStart = DirExtent x 2048 (in 64 bits), then RequestDump.
void RequestDirectoryDump(Program& program);
// ReadLength = RootBlocks x 2048 (negative for a negative RootBlocks), then
// RequestDirectoryDump.
void RequestRootDump(Program& program);

}  // namespace orblis
