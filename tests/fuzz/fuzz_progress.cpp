// The input is what the reader's progress channel could carry: bytes in reads
// of any length. Whatever comes, a report taken from the channel is one the
// reader could have sent (counts done within their totals, a name of at most
// 255 bytes), and the progress line drawn from it stays in columns 4 to 67 of
// row 25 in colour 15 and leaves every other cell of the screen as it was.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/Texts.h"
#include "platform/ProgressChannel.h"
#include "screen/Console.h"
#include "screen/Frame.h"
#include "screen/ProgressLine.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

void CheckLine(const orblis::ReaderProgress& report) {
    Check(report.FilesDone >= 0 && report.FilesDone <= report.FilesTotal);
    Check(report.BytesDone >= 0 && report.BytesDone <= report.BytesTotal);
    Check(report.Rate >= 0 && report.Name.size() <= 255);
    orblis::Console console;
    orblis::DrawFrame(console);
    const orblis::Console before = console;
    orblis::DrawProgressLine(console, orblis::CopyingWord, report);
    Check(console.CursorRow() == 25 && console.CursorColumn() == 68);
    for (int row = 1; row <= orblis::Console::Rows; ++row) {
        for (int column = 1; column <= orblis::Console::Columns; ++column) {
            if (row == 25 && column >= 4 && column <= 67) {
                Check(console.At(row, column).Colour == 15);
            } else {
                Check(console.At(row, column) == before.At(row, column));
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    orblis::platform::ProgressChannel channel;
    while (input.remaining_bytes() > 0) {
        const size_t length = input.ConsumeIntegralInRange<size_t>(1, 600);
        channel.Feed(input.ConsumeBytesAsString(length));
        if (auto report = channel.TakeReport()) CheckLine(*report);
    }
    return 0;
}
