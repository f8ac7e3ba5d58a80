#pragma once

// A DOS command line such as "kelvar.exe orblis$.tmp>nul", taken apart without
// a shell: nothing in it is expanded, quoted or substituted. Words are split on
// blanks (spaces and tabs); ">" sends standard output to the name that follows
// it, with or without blanks between, and the name "nul" in any letter case is
// the null device.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orblis::platform {

struct CommandLine {
    std::string Program;                 // the first word, as written
    std::vector<std::string> Arguments;  // the other words
    std::optional<std::string> Output;   // the redirection target; none: the terminal's

    bool operator==(const CommandLine&) const = default;
};

// Parses text; nullopt when it names no program or a redirection has no
// target.
std::optional<CommandLine> ParseCommandLine(std::string_view text);

// Whether target names the DOS null device.
bool IsNullDevice(std::string_view target);

// Whether path is a regular file that this process may execute.
bool IsExecutableFile(const std::string& path);

// The file that runs program, looked for as DOS would: a name ending in ".exe"
// (any case) is found as itself or without that ending. A name holding "/" is
// taken as a path; any other is looked for in programDirectory, then in each
// directory of searchPath (a PATH value). Only regular files that may be
// executed count. nullopt when none is found.
std::optional<std::string> FindProgram(std::string_view program,
                                       const std::string& programDirectory,
                                       std::string_view searchPath);

// Why FindProgram found nothing for program, as one line: "cannot run kelvar:
// not found beside orblis (DIR) or on PATH", the name as it is installed (a
// ".exe" ending dropped), programDirectory as DIR (left out when empty).
std::string NotFoundText(std::string_view program, const std::string& programDirectory);

// The PATH of the environment, or the usual directories when there is none.
std::string ProgramSearchPath();

}  // namespace orblis::platform
