#pragma once

// The job exchange with the sector reader: the JobLine, the job file
// "orblis$.tmp", the command line that runs the reader on it, and the dump jobs.

#include <cstdint>
#include <string_view>

#include "catalogue/Program.h"
#include "format/JobLine.h"

namespace orblis {

inline constexpr const char* JobFileName = "orblis$.tmp";
inline constexpr const char* ListFileName = "kelvar.lst";
// The reader's name, the job file's name and the redirection, joined as one line.
inline constexpr std::string_view ReaderProgram = "kelvar.exe";
inline constexpr std::string_view ReaderRedirection = ">nul";

// A number item: " " or "-", the digits, one trailing space.
using format::NumberItem;
// lead, start and count as number items each followed by one space, then the
// target, in which a CR, an LF and an end-of-text byte 0x1A are each written
// as "_"; without the line end (TextFile::WriteLine adds it). Each CR or LF
// byte of the target is written as "_", so that a name from the disc can never
// split the line into two jobs; every other byte stays as it is.
inline Bytes JobLine(int64_t lead, int64_t start, int64_t count, std::string_view target) {
    return format::JobLineText(lead, start, count, target);
}
// "kelvar.exe orblis$.tmp>nul"
Bytes ReaderCommandLine();

// Puts the cursor at row 1, column 80 and runs the reader command line. While
// it runs, its progress is shown on row 25 after progressWord (CopyingWord,
// ReadingWord): the bottom bar is drawn again first, so that nothing of a
// failure line stays beside it, and the cursor goes back to row 1, column 80
// after every report. Whoever runs a job redraws row 25 after it. When the
// reader reports a failed job, returns the first line it wrote on its standard
// error, or when it wrote none a line of its own ("kelvar.exe: exit status 1",
// "kelvar.exe: killed by signal 9"); else returns empty.
Bytes RunReader(Program& program, std::string_view progressWord);

// The dump jobs. Each writes the job file with one JobLine (JobLeadNumber, the
// start and the length in bytes, "orblis$.dat"), runs the reader and returns
// what RunReader returns.
Bytes RequestDump(Program& program, int64_t start, int64_t length);
// The most a directory dump asks for: the table's 4096 rows never need more
// than 4096 blocks of records, however long the directory says it is.
inline constexpr int64_t DirectoryDumpLimit = int64_t(EntryTableRows) * BlockBytes;
// From block dirExtent: start dirExtent x 2048, in 64 bits, and length bytes,
// at most DirectoryDumpLimit.
Bytes RequestDirectoryDump(Program& program, uint32_t dirExtent, int64_t length);
// rootBlocks x 2048 bytes from block dirExtent (negative for a negative
// rootBlocks).
Bytes RequestRootDump(Program& program, uint32_t dirExtent, int32_t rootBlocks);

}  // namespace orblis
