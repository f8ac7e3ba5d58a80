#pragma once

// A Program over the fakes with a disc served by the ScriptedReader, and small
// makers of directory dumps, for the tests of the catalogue.

#include <ostream>
#include <string>
#include <vector>

#include "catalogue/Program.h"
#include "commands/Quit.h"
#include "tests/fakes/Fakes.h"
#include "tests/fixtures/IsoBuilder.h"

namespace orblis::testing {

struct CatalogueRig {
    CatalogueRig() { Program.State.JobLeadNumber = 1; }

    Console Screen;
    FakeFiles Files;
    ScriptedReader Reader{Files};
    FakeKeyboard Keys;
    orblis::Program Program{Screen, Files, Reader, Keys, ForcedStop};

    // The one line of the job file as the reader takes it; after a load, the
    // dump job of the directory loaded: its first byte on the disc (the first
    // block x 2048) and the length that was asked for and decoded.
    ReaderJob DumpJob() const {
        std::vector<ReaderJob> jobs;
        const int badLine = ParseJobFile(Files.Content("orblis$.tmp"), jobs);
        return badLine == 0 && jobs.size() == 1 ? jobs[0] : ReaderJob{};
    }
};

// One row of the EntryTable as the tests compare it.
struct RowSummary {
    int Flags;
    Bytes Name;
    uint32_t Extent;
    uint32_t Size;
    bool MoreExtents = false;  // EntryMoreExtents
    bool operator==(const RowSummary&) const = default;
};

inline void PrintTo(const RowSummary& row, std::ostream* out) {
    *out << "{" << row.Flags << ", \"";
    for (unsigned char byte : row.Name) {
        if (byte >= 0x20 && byte < 0x7F) {
            *out << byte;
        } else {
            *out << "\\x"
                 << "0123456789ABCDEF"[byte >> 4] << "0123456789ABCDEF"[byte & 15];
        }
    }
    *out << "\", " << row.Extent << ", " << row.Size << (row.MoreExtents ? ", more" : "") << "}";
}

inline std::vector<RowSummary> DecodedRows(const orblis::Program& program) {
    std::vector<RowSummary> rows;
    for (int i = 1; i <= program.State.EntryCount; ++i) {
        const DirEntry& entry = program.Table[i];
        rows.push_back({entry.EntryFlags, entry.EntryName, entry.EntryExtent, entry.EntrySize,
                        entry.EntryMoreExtents});
    }
    return rows;
}

}  // namespace orblis::testing
