#include "format/JobLine.h"

#include <limits>

namespace format {
namespace {

// Reads one number item from the front of rest, and the separating space after
// it; returns false when rest does not begin with one.
bool TakeNumberItem(std::string_view& rest, int64_t& value) {
    if (rest.empty() || (rest[0] != ' ' && rest[0] != '-')) return false;
    const bool negative = rest[0] == '-';
    size_t i = 1;
    // Accumulate as a negative number so that the most negative int64 fits.
    int64_t magnitude = 0;
    constexpr int64_t Min = std::numeric_limits<int64_t>::min();
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
        const int digit = rest[i] - '0';
        if (magnitude < (Min + digit) / 10) return false;
        magnitude = magnitude * 10 - digit;
        ++i;
    }
    if (i == 1) return false;
    if (!negative && magnitude == Min) return false;
    // The number item's own trailing space, then the separator.
    if (rest.substr(i, 2) != "  ") return false;
    value = negative ? magnitude : -magnitude;
    rest.remove_prefix(i + 2);
    return true;
}

}  // namespace

std::string NumberItem(int64_t value) {
    // The magnitude is taken unsigned so that the most negative value has one.
    uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    return (value < 0 ? "-" : " ") + digits + " ";
}

std::string JobLineText(int64_t lead, int64_t start, int64_t count, std::string_view target) {
    std::string line = NumberItem(lead) + " " + NumberItem(start) + " " + NumberItem(count) + " ";
    // The reader and the list file take one job per line: a CR or LF inside a
    // name from the disc would end the line there and let the rest of the name
    // stand as a job of its own. The end-of-text byte 0x1A would end the text:
    // the reader would stop reading jobs there, and the next append to the list
    // file would start at it and overwrite the rest of the line.
    for (const char byte : target) {
        line += (byte == '\r' || byte == '\n' || byte == '\x1A') ? '_' : byte;
    }
    return line;
}

std::optional<JobLine> ParseJobLine(std::string_view line) {
    JobLine job;
    for (int64_t* field : {&job.Lead, &job.Start, &job.Count}) {
        if (!TakeNumberItem(line, *field)) return std::nullopt;
    }
    if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    job.Target = std::string(line);
    return job;
}

}  // namespace format
