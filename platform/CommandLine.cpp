#include "platform/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace orblis::platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The names a DOS program name may have on disk: "kelvar.exe" is looked for
// as "kelvar" first, then as written.
std::vector<std::string> CandidateNames(std::string_view program) {
    constexpr std::string_view exe = ".exe";
    std::vector<std::string> names;
    if (program.size() > exe.size() &&
        EqualsIgnoringCase(program.substr(program.size() - exe.size()), exe)) {
        names.emplace_back(program.substr(0, program.size() - exe.size()));
    }
    names.emplace_back(program);
    return names;
}

std::optional<std::string> FindIn(std::string_view directory,
                                  const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::string path(directory.empty() ? std::string_view(".") : directory);
        if (path.back() != '/') path += '/';
        path += name;
        if (IsExecutableFile(path)) return path;
    }
    return std::nullopt;
}

}  // namespace

bool IsExecutableFile(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool IsNullDevice(std::string_view target) { return EqualsIgnoringCase(target, "nul"); }

std::optional<CommandLine> ParseCommandLine(std::string_view text) {
    CommandLine line;
    std::vector<std::string> words;
    bool wantTarget = false;  // a ">" was read and its target not yet
    size_t pos = 0;
    while (pos < text.size()) {
        if (IsBlank(text[pos])) {
            ++pos;
            continue;
        }
        if (text[pos] == '>') {
            if (wantTarget) return std::nullopt;
            ++pos;
            wantTarget = true;
            continue;
        }
        const size_t start = pos;
        while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != '>') ++pos;
        std::string word(text.substr(start, pos - start));
        if (wantTarget) {
            line.Output = std::move(word);
            wantTarget = false;
        } else {
            words.push_back(std::move(word));
        }
    }
    if (wantTarget || words.empty()) return std::nullopt;
    line.Program = std::move(words.front());
    line.Arguments.assign(std::make_move_iterator(words.begin() + 1),
                          std::make_move_iterator(words.end()));
    return line;
}

std::optional<std::string> FindProgram(std::string_view program,
                                       const std::string& programDirectory,
                                       std::string_view searchPath) {
    const std::vector<std::string> names = CandidateNames(program);
    if (program.find('/') != std::string_view::npos) {
        for (const std::string& name : names) {
            if (IsExecutableFile(name)) return name;
        }
        return std::nullopt;
    }
    if (!programDirectory.empty()) {
        if (auto found = FindIn(programDirectory, names)) return found;
    }
    if (searchPath.empty()) return std::nullopt;
    // An empty entry of PATH is the current directory, as for the shell.
    size_t pos = 0;
    while (pos <= searchPath.size()) {
        size_t end = searchPath.find(':', pos);
        if (end == std::string_view::npos) end = searchPath.size();
        if (auto found = FindIn(searchPath.substr(pos, end - pos), names)) return found;
        pos = end + 1;
    }
    return std::nullopt;
}

std::string NotFoundText(std::string_view program, const std::string& programDirectory) {
    const std::string where =
        programDirectory.empty() ? "" : "beside orblis (" + programDirectory + ") or ";
    return "cannot run " + CandidateNames(program).front() + ": not found " + where + "on PATH";
}

std::string ProgramSearchPath() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
}

}  // namespace orblis::platform
