#include "reader/jobs/JobFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "reader/edge/KeptFiles.h"
#include "reader/edge/OpenInput.h"

namespace kelvar {
namespace {

// What ends a line: LF, and the DOS end-of-text byte, which ends the text.
constexpr char LineFeed = '\n';
constexpr char EndOfText = '\x1A';

// Where the first line feed or end-of-text byte of text lies, or npos. Two
// memchr calls over the bytes rather than a set lookup for each of them.
size_t FindLineEnd(std::string_view text) {
    const void* feed = std::memchr(text.data(), LineFeed, text.size());
    const size_t before =
        feed == nullptr ? text.size() : static_cast<const char*>(feed) - text.data();
    const void* end = std::memchr(text.data(), EndOfText, before);
    if (end != nullptr) return static_cast<const char*>(end) - text.data();
    return feed == nullptr ? std::string_view::npos : before;
}
// What one read takes; a line may span several.
constexpr size_t ReadBytes = 65536;

bool ParseLine(std::string_view line, JobLine& job) {
    std::optional<JobLine> parsed = format::ParseJobLine(line);
    if (!parsed || parsed->Lead != 1) return false;
    job = std::move(*parsed);
    return true;
}

}  // namespace

JobFileReader::JobFileReader(const std::string& path) : name_(path) {
    OpenedInput opened = OpenInput(path, InputKind::FileOrBlockDevice);
    if (!opened.Fd.Valid()) throw JobFileError(path + ": " + opened.Reason);
    KeepFile(opened.Status, "the job file");
    fd_ = std::move(opened.Fd);
}

JobFileReader::JobFileReader(std::string_view text, std::string_view fileName)
    : text_(text), name_(fileName) {}

JobFileReader::~JobFileReader() = default;

// Moves the bytes not yet taken to the front of the buffer and appends what
// the next read gives; false at the end of the file.
bool JobFileReader::Fill() {
    buffer_.erase(0, pos_);
    pos_ = 0;
    const size_t have = buffer_.size();
    if (!fd_.Valid()) {
        const size_t count = std::min(ReadBytes, text_.size() - offset_);
        buffer_.append(text_.substr(offset_, count));
        offset_ += count;
        return count > 0;
    }
    buffer_.resize(have + ReadBytes);
    const long got = ReadOnce(fd_.Get(), offset_, buffer_.data() + have, ReadBytes);
    if (got < 0) {
        const int error = errno;
        buffer_.resize(have);
        throw JobFileError(name_ + ": " + std::strerror(error));
    }
    buffer_.resize(have + static_cast<size_t>(got));
    offset_ += static_cast<uint64_t>(got);
    return got > 0;
}

void JobFileReader::Malformed(int64_t number, std::string_view why) const {
    std::string text = name_ + ": line " + std::to_string(number) + ": malformed job line";
    if (!why.empty()) text.append(" (").append(why).append(")");
    throw JobFileError(text);
}

bool JobFileReader::Next(JobLine& line) {
    if (ended_) return false;
    std::string_view piece;
    bool lineEnd = false;
    for (;;) {
        const size_t found = FindLineEnd(std::string_view(buffer_).substr(pos_));
        if (found != std::string_view::npos) {
            const size_t at = pos_ + found;
            piece = std::string_view(buffer_).substr(pos_, at - pos_);
            lineEnd = buffer_[at] == LineFeed;
            ended_ = !lineEnd;
            pos_ = at + 1;
            break;
        }
        // Up to here the line may still be one of MaxJobLineBytes and its CR,
        // waiting for its LF.
        if (buffer_.size() - pos_ > MaxJobLineBytes + 1) {
            Malformed(number_ + 1, "longer than " + std::to_string(MaxJobLineBytes) + " bytes");
        }
        if (!Fill()) {
            piece = std::string_view(buffer_).substr(pos_);
            ended_ = true;
            break;
        }
    }
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    // Nothing after the last line end, or a CR alone there, is no line.
    if (!lineEnd && piece.empty()) return false;
    ++number_;
    if (piece.size() > MaxJobLineBytes) {
        Malformed(number_, "longer than " + std::to_string(MaxJobLineBytes) + " bytes");
    }
    if (!ParseLine(piece, line)) Malformed(number_);
    return true;
}

bool JobFileReader::CheckEveryLine() {
    bool any = false;
    for (JobLine line; Next(line);) any = true;
    Rewind();
    return any;
}

void JobFileReader::Rewind() {
    buffer_.clear();
    pos_ = 0;
    offset_ = 0;
    ended_ = false;
    number_ = 0;
}

std::vector<JobLine> ParseJobFile(std::string_view text, std::string_view fileName) {
    JobFileReader reader(text, fileName);
    std::vector<JobLine> lines;
    for (JobLine line; reader.Next(line);) lines.push_back(std::move(line));
    return lines;
}

}  // namespace kelvar
