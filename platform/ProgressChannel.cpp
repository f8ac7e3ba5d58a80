#include "platform/ProgressChannel.h"

#include <cstdint>

#include "format/ProgressReport.h"

namespace orblis::platform {

std::optional<ReaderProgress> ParseProgressLine(std::string_view line) {
    std::optional<format::ProgressReport> report = format::ParseReport(line);
    if (!report) return std::nullopt;
    ReaderProgress progress;
    progress.FilesDone = int64_t(report->FilesDone);
    progress.FilesTotal = int64_t(report->Files);
    progress.BytesDone = int64_t(report->BytesDone);
    progress.BytesTotal = int64_t(report->Bytes);
    progress.Rate = int64_t(report->Rate);
    progress.Name = std::move(report->Name);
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
