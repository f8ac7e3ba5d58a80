// The input is the text of a job file. The reader's parser either refuses it
// with a JobFileError or yields job lines; every line it yields must be one the
// parser would read back the same from the form the browser writes, and the
// name the reader would write each target under must stay in the current
// directory, while the name a message shows must be clean UTF-8; the lines
// that make one file must be cut into runs as the reader writes them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/jobs/JobFile.h"
#include "reader/jobs/RunJobs.h"
#include "reader/jobs/SafeName.h"
#include "reader/jobs/TargetRuns.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

// One number item as the browser writes it: " " or "-", digits, one space.
std::string NumberItem(int64_t value) {
    const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    return (value < 0 ? "-" : " ") + std::to_string(magnitude) + " ";
}

std::string JobLineText(const kelvar::JobLine& job) {
    return NumberItem(job.Lead) + " " + NumberItem(job.Start) + " " + NumberItem(job.Count) + " " +
           job.Target + "\r\n";
}

// Valid UTF-8 holding no C0 or C1 control character and no DEL.
bool IsCleanUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < Least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return false;
        i += length;
    }
    return true;
}

void CheckTarget(const std::string& target) {
    if (const std::optional<std::string> name = kelvar::SafeName(target)) {
        Check(!name->empty() && *name != "." && *name != "..");
        Check(name->find('/') == std::string::npos);
        Check(name->find('\0') == std::string::npos);
    }
    Check(IsCleanUtf8(kelvar::MessageName(target)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<kelvar::JobLine> jobs;
    try {
        jobs = kelvar::ParseJobFile(text, "orblis$.tmp");
    } catch (const kelvar::JobFileError& error) {
        Check(std::string_view(error.what()).starts_with("orblis$.tmp: line "));
        return 0;
    }
    std::string written;
    for (const kelvar::JobLine& job : jobs) {
        Check(job.Lead == 1);
        // An empty target is well formed; SafeName refuses it below.
        if (job.Target.empty()) Check(!kelvar::SafeName(job.Target).has_value());
        Check(job.Target.find_first_of("\n\x1A") == std::string::npos);
        CheckTarget(job.Target);
        written += JobLineText(job);
    }
    std::vector<kelvar::JobLine> again;
    try {
        again = kelvar::ParseJobFile(written, "orblis$.tmp");
    } catch (const kelvar::JobFileError&) {
        __builtin_trap();
    }
    Check(again == jobs);

    // The runs that each make one file cover the lines once, in order: each
    // line of a run carries on the one before, the line after it does not,
    // and the three lines a run is held in ask for the bytes its lines ask
    // for, from the same places.
    kelvar::JobFileReader reader(text, "orblis$.tmp");
    kelvar::TargetRuns runs(reader,
                            [](const kelvar::JobLine&, const kelvar::JobLine&) { return true; });
    size_t next = 0;
    std::vector<size_t> firsts;
    for (kelvar::TargetRun run; runs.Next(run);) firsts.push_back(size_t(run.FirstLine - 1));
    firsts.push_back(jobs.size());
    reader.Rewind();
    kelvar::TargetRuns heldRuns(
        reader, [](const kelvar::JobLine&, const kelvar::JobLine&) { return true; });
    for (kelvar::TargetRun run; heldRuns.Next(run); ++next) {
        const size_t first = firsts[next];
        const size_t end = firsts[next + 1];
        Check(first < end && end <= jobs.size());
        for (size_t i = first + 1; i < end; ++i) Check(kelvar::Continues(jobs[i - 1], jobs[i]));
        if (end < jobs.size()) Check(!kelvar::Continues(jobs[end - 1], jobs[end]));
        const std::vector<kelvar::JobLine>& held = run.Lines;
        Check(held.size() == std::min<size_t>(end - first, 3));
        Check(held.front() == jobs[first] && held.back() == jobs[end - 1]);
        if (held.size() == 3) {
            int64_t between = 0;
            for (size_t i = first + 1; i + 1 < end; ++i) between += jobs[i].Count;
            Check(held[1].Start == jobs[first + 1].Start && held[1].Count == between);
            Check(held[1].Start + held[1].Count == held[2].Start);
        }
    }
    Check(next + 1 == firsts.size() && (jobs.empty() || firsts.front() == 0));
    return 0;
}
