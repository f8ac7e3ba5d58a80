#include "platform/SizeNotice.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/ChildProcesses.h"
#include "platform/CommandLine.h"

namespace orblis::platform {
namespace {

// How long tmux has to answer: it answers in a few milliseconds, and the
// notice waits for it.
constexpr std::chrono::milliseconds TmuxAnswerLimit{500};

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

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::vector<std::string> SizeNoticeLines(int height, int width, int tmuxStatusRows) {
    std::vector<std::string> lines;
    if (height <= 0 || width <= 0) return lines;
    const std::string needed = std::to_string(LeastColumns) + "x" + std::to_string(LeastRows);
    const std::string has = std::to_string(width) + "x" + std::to_string(height);
    Wrap("ORBLIS needs a terminal of at least " + needed + " (this one is " + has +
             "). Ctrl+\\ quits.",
         width, lines);
    if (tmuxStatusRows > 0 && width >= LeastColumns && height < LeastRows &&
        height + tmuxStatusRows >= LeastRows) {
        Wrap(tmuxStatusRows == 1
                 ? "The tmux status line takes a row: \"tmux set status off\" gives it back."
                 : "The tmux status line takes " + std::to_string(tmuxStatusRows) +
                       " rows: \"tmux set status off\" gives them back.",
             width, lines);
    }
    if (lines.size() > static_cast<size_t>(height)) lines.resize(static_cast<size_t>(height));
    return lines;
}

int TmuxStatusRows() {
    const char* type = std::getenv("TERM");
    const bool tmuxType = type != nullptr && std::string_view(type).starts_with("tmux");
    if (!Set("TMUX")) return tmuxType ? 1 : 0;
    // $TMUX names the server, so the question goes to the tmux ORBLIS runs in.
    const std::optional<std::string> tmux = FindProgram("tmux", {}, ProgramSearchPath());
    if (!tmux) return 1;
    std::vector<std::string> arguments = {*tmux, "display-message", "-p"};
    if (Set("TMUX_PANE")) {
        arguments.push_back("-t");
        arguments.push_back(std::getenv("TMUX_PANE"));
    }
    arguments.push_back("#{status}");
    const std::optional<std::string> answer = OutputOf(*tmux, arguments, TmuxAnswerLimit);
    if (!answer) return 1;
    // "off", "on", or the number of status lines, 2 to 5.
    const std::string_view value = std::string_view(*answer).substr(0, answer->find('\n'));
    if (value == "off") return 0;
    if (value.size() == 1 && value[0] >= '2' && value[0] <= '5') return value[0] - '0';
    return 1;
}

}  // namespace orblis::platform
