#include "reader/edge/Progress.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "format/Escaping.h"
#include "reader/jobs/SafeName.h"

namespace kelvar {
namespace {

constexpr int DefaultWidth = 80;

std::string Number(uint64_t value) { return std::to_string(value); }

unsigned Percent(const ProgressState& state) {
    if (state.Bytes > 0) return static_cast<unsigned>(state.BytesDone * 100 / state.Bytes);
    return state.Files > 0 ? static_cast<unsigned>(state.FilesDone * 100 / state.Files) : 0;
}

// The length of the UTF-8 character text begins with (1 for a byte of none),
// and how many columns it takes at most.
size_t CharacterLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(length, text.size());
}

// The first characters of text that fill at most columns, counting every
// character of more than one byte as two columns wide.
std::string FitColumns(std::string_view text, size_t columns) {
    size_t used = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = CharacterLength(text.substr(at));
        const size_t width = length == 1 ? 1 : 2;
        if (used + width > columns) break;
        used += width;
        at += length;
    }
    return std::string(text.substr(0, at));
}

int TerminalWidth(int fd) {
    struct winsize size {};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return DefaultWidth;
}

// The descriptor KELVAR_PROGRESS_FD names, when it is a usable channel.
int ChannelFromEnvironment() {
    const char* named = std::getenv("KELVAR_PROGRESS_FD");
    if (named == nullptr || *named == '\0') return -1;
    int fd = 0;
    for (const char* c = named; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || fd > 100000) return -1;
        fd = fd * 10 + (*c - '0');
    }
    // 0 to 2 are the job's own input, output and messages, which orblis reads
    // apart; a report there would mix with them.
    struct stat status {};
    if (fd <= 2 || fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return -1;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
    signal(SIGPIPE, SIG_IGN);
    return fd;
}

}  // namespace

std::string ChannelLine(const ProgressState& state) {
    return format::ReportLine(
        {state.FilesDone, state.Files, state.BytesDone, state.Bytes, state.Rate, state.Target});
}

std::string RateText(uint64_t rate) {
    constexpr uint64_t K = 1024;
    if (rate < K) return Number(rate) + " B/s";
    // Rounded: a drive held to 600K shows 600 KB/s, not 599.
    const uint64_t kilobytes = (rate + K / 2) / K;
    if (kilobytes < K) return Number(kilobytes) + " KB/s";
    const uint64_t tenths = (rate * 10 + K * K / 2) / (K * K);
    return Number(tenths / 10) + "." + Number(tenths % 10) + " MB/s";
}

std::string TerminalLine(const ProgressState& state, int width) {
    const std::string head = Number(state.FilesDone) + "/" + Number(state.Files) + " files  " +
                             Number(Percent(state)) + "%  " + RateText(state.Rate);
    const size_t room = width > 1 ? static_cast<size_t>(width - 1) : 0;
    if (head.size() >= room) return FitColumns(head, room);
    // Two blanks and a few columns of the name, or no name at all.
    if (state.Target.empty() || room - head.size() < 6) return head;
    const std::optional<std::string> file = SafeName(state.Target);
    const std::string name = file ? format::EscapedText(*file) : MessageName(state.Target);
    return head + "  " + FitColumns(name, room - head.size() - 2);
}

Progress::Progress(int channelFd, int terminalFd) : channel_(channelFd), terminal_(terminalFd) {
    start_ = lastReport_ = Clock::now();
}

Progress Progress::FromEnvironment(bool quiet) {
    const bool terminal = !quiet && isatty(STDERR_FILENO) == 1;
    return Progress(ChannelFromEnvironment(), terminal ? STDERR_FILENO : -1);
}

void Progress::Plan(uint64_t files, uint64_t bytes) {
    state_ = ProgressState{};
    state_.Files = files;
    state_.Bytes = bytes;
    start_ = lastReport_ = Clock::now();
}

void Progress::StartTarget(std::string_view target, uint64_t bytes) {
    state_.Target = target;
    targetStart_ = state_.BytesDone;
    targetBytes_ = bytes;
    Report();
}

void Progress::Add(uint64_t bytes) {
    state_.BytesDone += bytes;
    Report();
}

void Progress::EndTarget() {
    state_.BytesDone = targetStart_ + targetBytes_;
    ++state_.FilesDone;
    Report();
}

void Progress::BeforeMessage() {
    if (!drawn_) return;
    Write(terminal_, "\r\x1b[K");
    drawn_ = false;
}

void Progress::Finish() { BeforeMessage(); }

void Progress::Report() {
    if (!Active()) return;
    const Clock::time_point at = Clock::now();
    if (at - lastReport_ < ReportInterval) return;
    lastReport_ = at;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(at - start_);
    state_.Rate = elapsed.count() > 0
                      ? static_cast<uint64_t>(static_cast<long double>(state_.BytesDone) * 1e6L /
                                              elapsed.count())
                      : 0;
    if (channel_ >= 0) Write(channel_, ChannelLine(state_));
    if (terminal_ >= 0 && at - start_ >= TerminalDelay) {
        Write(terminal_, '\r' + TerminalLine(state_, TerminalWidth(terminal_)) + "\x1b[K");
        drawn_ = terminal_ >= 0;
    }
}

void Progress::Write(int& fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        // A full channel drops the report; a closed one, or a terminal that
        // has gone, hears no more.
        if (written < 0 && errno == EAGAIN) return;
        if (written <= 0) {
            fd = -1;
            return;
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace kelvar
