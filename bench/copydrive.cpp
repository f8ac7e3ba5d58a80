// The reader's copy of a job file, built from its own parts, with or without
// a modification time given to every copy before it takes its name: what one
// futimens per file costs. Usage, in the directory to copy into:
//
//   KELVAR_DISC=IMAGE copydrive plain JOBFILE
//   KELVAR_DISC=IMAGE copydrive stamped JOBFILE
//
// Both run the same steps for every target (safe name, target file, copy of
// each range, commit); "stamped" adds SetModificationTime. Exit status 1 when a
// target fails.

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "reader/edge/CopyRange.h"
#include "reader/edge/TargetFile.h"
#include "reader/images/Disc.h"
#include "reader/jobs/JobFile.h"
#include "reader/jobs/SafeName.h"
#include "reader/jobs/TargetRuns.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: copydrive plain|stamped JOBFILE\n", stderr);
        return 2;
    }
    const bool stamped = std::string_view(argv[1]) == "stamped";
    const char* image = std::getenv("KELVAR_DISC");
    try {
        kelvar::JobFileReader lines(argv[2]);
        const auto disc = kelvar::OpenDisc(image != nullptr ? image : "/dev/cdrom");
        // A recording time as a disc gives it: 1996-07-01 09:00:00 UTC.
        const timespec recorded{836211600, 0};
        kelvar::TargetRuns runs(
            lines, [](const kelvar::JobLine&, const kelvar::JobLine&) { return true; });
        for (kelvar::TargetRun target; runs.Next(target);) {
            const auto name = kelvar::SafeName(target.Lines.front().Target);
            if (!name) return 1;
            kelvar::TargetFile file(*name, true);
            uint64_t at = 0;
            for (const auto& line : target.Lines) {
                const auto count = static_cast<uint64_t>(line.Count);
                kelvar::CopyRange(*disc, static_cast<uint64_t>(line.Start), count, file.Fd(), at);
                at += count;
            }
            if (stamped) file.SetModificationTime(recorded);
            file.Commit();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "copydrive: %s\n", error.what());
        return 1;
    }
    return 0;
}
