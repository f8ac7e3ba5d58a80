#include "screen/ProgressLine.h"

#include <algorithm>

#include "model/Texts.h"
#include "screen/EntryList.h"
#include "screen/Layout.h"

namespace orblis {
namespace {

int Percent(const ReaderProgress& progress) {
    long double done = progress.BytesDone;
    long double total = progress.BytesTotal;
    if (progress.BytesTotal <= 0) {
        done = progress.FilesDone;
        total = progress.FilesTotal;
    }
    if (total <= 0) return 0;
    return std::clamp(static_cast<int>(done * 100 / total), 0, 100);
}

std::string RightAligned(std::string text, size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

}  // namespace

std::string ProgressRate(int64_t rate) {
    constexpr int64_t K = 1024;
    rate = std::max<int64_t>(rate, 0);
    if (rate < K) return std::to_string(rate) + "B/s";
    // Rounded: a drive held to 600K shows 600KB/s, not 599.
    const int64_t kilobytes = (rate + K / 2) / K;
    if (kilobytes < K) return std::to_string(kilobytes) + "KB/s";
    const int64_t tenths = (rate / K * 10 + K / 2) / K;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "MB/s";
}

void DrawProgressLine(Console& console, std::string_view word, const ReaderProgress& progress) {
    const std::string head = std::string(word) + " " + std::to_string(progress.FilesDone) + "/" +
                             std::to_string(progress.FilesTotal) + std::string(UnitCount) + " " +
                             RightAligned(std::to_string(Percent(progress)), 3) + "% ";
    std::string rate = ' ' + ProgressRate(progress.Rate);
    const size_t width = ProgressLineWidth;
    // Counts and a rate too long for the line together leave out the rate.
    if (head.size() + rate.size() > width) rate.clear();
    const std::string shownHead = CutText(head, width);
    const size_t room = width - shownHead.size() - rate.size();
    std::string name = CutText(progress.Name, room);
    name.resize(room, ' ');

    console.MoveCursor(BarRow, MessageColumn);
    console.SetColour(BarColour);
    console.WriteText(shownHead);
    console.WriteData(name);
    console.WriteText(rate);
}

}  // namespace orblis
