#include "reader/JobFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "reader/KeptFiles.h"
#include "reader/OpenInput.h"

namespace kelvar {
namespace {

constexpr char EndOfText = 0x1A;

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

bool ParseLine(std::string_view line, JobLine& job) {
    if (!TakeNumberItem(line, job.Lead) || job.Lead != 1) return false;
    if (!TakeNumberItem(line, job.Start)) return false;
    if (!TakeNumberItem(line, job.Count)) return false;
    // An empty target is well formed; the copy refuses it for its line alone.
    if (line.find_first_of("\r\n") != std::string_view::npos) return false;
    job.Target = std::string(line);
    return true;
}

}  // namespace

std::vector<JobLine> ParseJobFile(std::string_view text, std::string_view fileName) {
    if (const size_t end = text.find(EndOfText); end != std::string_view::npos) {
        text = text.substr(0, end);
    }
    std::vector<JobLine> lines;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // A CR alone after the last line end is no line either.
        if (line.empty() && text.empty() && newline == std::string_view::npos) break;
        JobLine job;
        if (!ParseLine(line, job)) {
            throw JobFileError(std::string(fileName) + ": line " + std::to_string(number) +
                               ": malformed job line");
        }
        lines.push_back(std::move(job));
    }
    return lines;
}

std::vector<JobLine> ReadJobFile(const std::string& path) {
    const OpenedInput opened = OpenInput(path, InputKind::FileOrBlockDevice);
    if (opened.Fd < 0) throw JobFileError(path + ": " + opened.Reason);
    KeepFile(opened.Status, "the job file");
    const int fd = opened.Fd;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            close(fd);
            throw JobFileError(path + ": " + std::strerror(error));
        }
        if (got == 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return ParseJobFile(text, path);
}

}  // namespace kelvar
