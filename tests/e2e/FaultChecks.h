#pragma once

// Checks shared by the end-to-end tests of hostile discs and of faults: what
// a run must leave untouched around its working directory, what it leaves in
// it, how the list file must look, and how the terminal must be left; and the
// waits that tell when ORBLIS has finished a command.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/ScreenSession.h"

namespace orblis::testing {

inline constexpr const char* JobFile = "orblis$.tmp";
inline constexpr const char* DumpFile = "orblis$.dat";
inline constexpr const char* ListFile = "kelvar.lst";

// A program of this machine (in /usr/bin, /bin, /usr/sbin or /sbin), or
// nothing when it is not installed.
std::optional<std::string> Installed(const std::string& name);

// Every entry under root except those under skip, by path relative to root:
// "dir" for a directory, the size and the content for a small regular file
// (the size and modification time for a large one), the target of a link.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot Snapshot(const std::filesystem::path& root, const std::filesystem::path& skip = {});
// Names the entries that differ between two snapshots.
::testing::AssertionResult SameTree(const TreeSnapshot& before, const TreeSnapshot& after);

// The entries of dir (not below it) by name: the content of each regular
// file; "<directory>", "<link>" or "<other>" for anything else.
std::map<std::string, std::string> EntriesOf(const std::filesystem::path& dir);
// The names of entries (as EntriesOf gives them), one a line, with their
// sizes; bytes that are no printable ASCII as \xNN. For failure messages.
std::string Listing(const std::map<std::string, std::string>& entries);
// Paths under root (all levels) whose last part is one of names.
std::vector<std::string> FindNamed(const std::filesystem::path& root,
                                   const std::vector<std::string>& names);

// The text is whole lines: every line ends in CR LF, and no CR or LF stands
// anywhere else.
::testing::AssertionResult WholeLines(const std::string& text);

// The program has ended with status 0 on the normal screen, showing the
// banner and the final line (for example "終了しました。").
::testing::AssertionResult EndedWithBanner(ScreenSession& session, const std::string& finalLine);

// The path field of row 5 (columns 3 to 57), trailing blanks dropped.
std::string PathShown(const ScreenSession& session);
// The message field of the bottom bar (row 25, columns 4 to 67), trailing
// blanks dropped.
std::string MessageShown(const ScreenSession& session);
// Whether the cursor bar stands on page row (1 to 18).
bool CursorOn(const ScreenSession& session, int row);

// Waits until the path field shows something else than from, and output has
// paused: a directory has been loaded and drawn.
bool WaitForPathChange(ScreenSession& session, const std::string& from);
// Waits until the path field shows path and output has paused.
bool WaitForPath(ScreenSession& session, const std::string& path);

// Keys are read one after another, and none while the reader runs: once a
// cursor move sent after a command shows, the command is over. The cursor
// stands on page row `row`: sends a move up to row - 1 (down to row 2 from
// row 1) and waits until it shows. False when it never showed.
bool WaitForCommandDone(ScreenSession& session, int row);

}  // namespace orblis::testing
