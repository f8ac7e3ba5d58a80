#include "platform/SizeNotice.h"

#include <cstdlib>
#include <string_view>

#include "screen/Console.h"

namespace orblis::platform {
namespace {

// Breaks text into lines of at most width columns at its blanks.
void Wrap(std::string_view text, int width, std::vector<std::string>& lines) {
    const size_t limit = static_cast<size_t>(width);
    std::string line;
    while (!text.empty()) {
        const size_t blank = text.find(' ');
        std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
        while (word.size() > limit) {
            if (!line.empty()) lines.push_back(std::move(line));
            line.clear();
            lines.emplace_back(word.substr(0, limit));
            word.remove_prefix(limit);
        }
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() > limit) {
            lines.push_back(std::move(line));
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> SizeNoticeLines(int height, int width, bool insideTmux) {
    std::vector<std::string> lines;
    if (height <= 0 || width <= 0) return lines;
    const std::string needed =
        std::to_string(Console::Columns) + "x" + std::to_string(Console::Rows);
    const std::string has = std::to_string(width) + "x" + std::to_string(height);
    Wrap("ORBLIS needs a terminal of at least " + needed + " (this one is " + has +
             "). Ctrl+\\ quits.",
         width, lines);
    if (insideTmux && height < Console::Rows) {
        Wrap("The tmux status line takes a row: \"tmux set status off\" gives it back.", width,
             lines);
    }
    if (lines.size() > static_cast<size_t>(height)) lines.resize(static_cast<size_t>(height));
    return lines;
}

bool InsideTmux() {
    const char* tmux = std::getenv("TMUX");
    const char* type = std::getenv("TERM");
    return (tmux != nullptr && *tmux != '\0') ||
           (type != nullptr && std::string_view(type).starts_with("tmux"));
}

}  // namespace orblis::platform
