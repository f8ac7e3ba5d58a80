#include <algorithm>
#include <charconv>

#include "tests/fakes/Fakes.h"

namespace orblis::testing {

namespace {

// One number item at text[pos]: " " or "-", digits, one space. Moves pos past it.
bool ParseNumberItem(std::string_view text, size_t& pos, int64_t& value) {
    if (pos >= text.size() || (text[pos] != ' ' && text[pos] != '-')) return false;
    bool negative = text[pos] == '-';
    size_t digits = pos + 1;
    size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == digits || end >= text.size() || text[end] != ' ') return false;
    if (text[digits] == '0' && end - digits > 1) return false;  // no leading zeros
    uint64_t magnitude = 0;
    auto [ptr, error] = std::from_chars(text.data() + digits, text.data() + end, magnitude);
    if (error != std::errc() || ptr != text.data() + end) return false;
    if (magnitude > (negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) return false;
    value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    pos = end + 1;
    return true;
}

bool ParseJobLine(std::string_view line, ReaderJob& job) {
    size_t pos = 0;
    int64_t* fields[] = {&job.Lead, &job.Start, &job.Count};
    for (int64_t* field : fields) {
        if (!ParseNumberItem(line, pos, *field)) return false;
        if (pos >= line.size() || line[pos] != ' ') return false;
        ++pos;
    }
    job.Target = Bytes(line.substr(pos));
    return !job.Target.empty();
}

}  // namespace

int ParseJobFile(std::string_view text, std::vector<ReaderJob>& jobs) {
    jobs.clear();
    int number = 0;
    while (!text.empty()) {
        ++number;
        size_t end = text.find("\r\n");
        if (end == std::string_view::npos) return number;
        std::string_view line = text.substr(0, end);
        ReaderJob job;
        if (line.find_first_of("\r\n") != std::string_view::npos || !ParseJobLine(line, job)) {
            return number;
        }
        jobs.push_back(std::move(job));
        text.remove_prefix(end + 2);
    }
    return 0;
}

void ScriptedReader::SetOutcome(Outcome outcome, Bytes errorLine) {
    outcome_ = outcome;
    errorLine_ = std::move(errorLine);
}

void ScriptedReader::SetOutcomeOfRun(int run, Outcome outcome, Bytes errorLine) {
    plannedRuns_[run] = {outcome, std::move(errorLine)};
}

CommandResult ScriptedReader::Run(std::string_view commandLine, ProgressDisplay* progress) {
    commandLines_.emplace_back(commandLine);
    int run = Runs();
    if (OnRun) OnRun(run);
    lastRunHadDisplay_ = progress != nullptr;
    for (size_t i = 0; progress != nullptr && i < Reports.size(); ++i) {
        progress->ShowProgress(Reports[i]);
        if (AfterReport) AfterReport(i);
    }

    constexpr std::string_view program = "kelvar.exe ";
    constexpr std::string_view redirection = ">nul";
    if (commandLine.size() <= program.size() + redirection.size() ||
        !commandLine.starts_with(program) || !commandLine.ends_with(redirection)) {
        return {127, "sh: " + Bytes(commandLine) + ": not found"};
    }
    std::string jobFile(commandLine.substr(
        program.size(), commandLine.size() - program.size() - redirection.size()));

    Outcome outcome = outcome_;
    Bytes errorLine = errorLine_;
    if (auto planned = plannedRuns_.find(run); planned != plannedRuns_.end()) {
        outcome = planned->second.first;
        errorLine = planned->second.second;
    }
    if (outcome == Outcome::DoNothing) return {};
    if (outcome == Outcome::Fail) return {1, errorLine};
    if (outcome == Outcome::Killed) return {128 + 9, "", 9};

    if (!files_.Exists(jobFile)) {
        return {2, "kelvar: " + jobFile + ": No such file or directory"};
    }
    std::vector<ReaderJob> jobs;
    if (int bad = ParseJobFile(files_.Content(jobFile), jobs)) {
        return {2, "kelvar: " + jobFile + ": line " + std::to_string(bad) + ": not a job line"};
    }
    lastJobs_ = jobs;
    for (const ReaderJob& job : jobs) {
        Bytes bytes;
        if (job.Start >= 0 && job.Count >= 0 && uint64_t(job.Start) < disc_.size()) {
            uint64_t count = std::min<uint64_t>(job.Count, disc_.size() - job.Start);
            bytes = disc_.substr(job.Start, count);
        }
        files_.SetContent(job.Target, std::move(bytes));
    }
    return {};
}

Bytes ScriptedReader::RunInteractive() {
    ++interactiveRuns_;
    if (OnInteractive) OnInteractive();
    return InteractiveFailure;
}

}  // namespace orblis::testing
