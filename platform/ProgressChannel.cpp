#include "platform/ProgressChannel.h"

#include <cstdint>

namespace orblis::platform {
namespace {

constexpr size_t NameLimit = 255;  // bytes of a name, as the reader cuts it

// A count: 1 to 18 decimal digits, so that it stands in 64 bits.
std::optional<int64_t> Count(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The name's bytes from its escaped form; nothing when that is not well formed.
std::optional<Bytes> Unescaped(std::string_view text) {
    Bytes name;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte <= ' ' || byte > '~') return std::nullopt;
        if (byte != '\\') {
            name += text[i];
        } else {
            if (text.size() - i < 4 || text[i + 1] != 'x') return std::nullopt;
            const int high = HexDigit(text[i + 2]);
            const int low = HexDigit(text[i + 3]);
            if (high < 0 || low < 0) return std::nullopt;
            name += static_cast<char>(high * 16 + low);
            i += 3;
        }
        if (name.size() > NameLimit) return std::nullopt;
    }
    return name;
}

}  // namespace

std::optional<ReaderProgress> ParseProgressLine(std::string_view line) {
    if (line.size() > ProgressLineLimit) return std::nullopt;
    std::optional<int64_t> counts[5];
    for (auto& count : counts) {
        const size_t space = line.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        count = Count(line.substr(0, space));
        if (!count) return std::nullopt;
        line.remove_prefix(space + 1);
    }
    std::optional<Bytes> name = Unescaped(line);
    if (!name) return std::nullopt;
    ReaderProgress progress;
    progress.FilesDone = *counts[0];
    progress.FilesTotal = *counts[1];
    progress.BytesDone = *counts[2];
    progress.BytesTotal = *counts[3];
    progress.Rate = *counts[4];
    progress.Name = std::move(*name);
    if (progress.FilesDone > progress.FilesTotal || progress.BytesDone > progress.BytesTotal) {
        return std::nullopt;
    }
    return progress;
}

void ProgressChannel::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (!overlong_) {
            if (partial_.size() + piece.size() > ProgressLineLimit) {
                overlong_ = true;
                partial_.clear();
            } else {
                partial_.append(piece);
            }
        }
        if (end == std::string_view::npos) return;
        if (!overlong_) {
            if (std::optional<ReaderProgress> report = ParseProgressLine(partial_)) {
                latest_ = std::move(report);
            }
        }
        partial_.clear();
        overlong_ = false;
        bytes.remove_prefix(end + 1);
    }
}

std::optional<ReaderProgress> ProgressChannel::TakeReport() {
    std::optional<ReaderProgress> report = std::move(latest_);
    latest_.reset();
    return report;
}

}  // namespace orblis::platform
