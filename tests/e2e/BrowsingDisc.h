#pragma once

// The disc that the browsing and command tests work on, and the steps they
// share: pressing keys, waiting for a whole expected screen, and the exact
// lines the program writes for the reader and into the list file.
//
// The disc, made by xorriso with the fixed stamps:
//
//   /            40 entries, three pages: the self and parent records, AA/,
//                F01.TXT to F37.TXT
//   /AA          self, parent, BB/, ONE.TXT
//   /AA/BB       self, parent, CC/, TWO.TXT
//   /AA/BB/CC    self, parent, DEEP.TXT
//
// Fnn.TXT holds nn x 13 bytes of a pattern with every byte value in it (CR,
// LF and 0x1A among them), except F05.TXT, which holds 70000 bytes and so
// spans many blocks, and F37.TXT, which is empty.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/OrblisRun.h"

namespace orblis::testing {

inline constexpr const char* BrowsingVolume = "BROWSE_TEST";
inline constexpr int RootEntries = 40;
inline constexpr int LargeFileSize = 70000;

// The bytes of root file Fnn.TXT (n from 1 to 37).
std::string RootFileBytes(int n);

// One key as typed: bytes written as they stand, or a named key that the
// terminal encodes (with Shift where asked).
struct KeyPress {
    KeyPress(const char* bytes) : Bytes(bytes) {}
    KeyPress(std::string bytes) : Bytes(std::move(bytes)) {}
    KeyPress(std::string_view bytes) : Bytes(bytes) {}
    KeyPress(Key key, bool shift = false) : Named(key), Shift(shift) {}

    std::string Bytes;
    std::optional<Key> Named;
    bool Shift = false;
};

void Press(ScreenSession& session, const KeyPress& key);

// Waits until the session shows expected whole (text and colours) and output
// has paused, then compares once more; the comparison's own message when it
// never does.
::testing::AssertionResult WaitShows(ScreenSession& session, const FinishedScreen& expected,
                                     std::chrono::milliseconds timeout = DefaultTimeout);

// The line the program writes for an entry: " 1   <start>   <count>  <name>"
// and CR LF, start being the extent's byte offset.
std::string JobLineOf(const ImageEntry& entry);

class BrowsingDisc : public OrblisRun {
protected:
    void SetUp() override;

    // The records of a directory of the disc ("" for the root, else "AA/BB").
    const std::vector<ImageEntry>& Entries(const std::string& directory = "");
    // The record of table row index (from 1) of a directory.
    const ImageEntry& Entry(int index, const std::string& directory = "");
    // The screen of a directory on a page, the cursor bar on a row of that
    // page, the given table rows (from 1) tagged.
    FinishedScreen ScreenOf(const std::string& directory, int page = 1, int cursorRow = 1,
                            const std::set<int>& tagged = {});
    // Starts orblis on the disc and waits for the root's first page.
    std::unique_ptr<ScreenSession> StartBrowsing(
        const std::map<std::string, std::string>& env = {});

private:
    std::map<std::string, std::vector<ImageEntry>> directories_;
};

// A file's inode and modification time: what a rewrite or a rename changes.
struct FileIdentity {
    unsigned long long Inode = 0;
    long long Seconds = 0;
    long long Nanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::filesystem::path& path);

// The names in a directory, sorted.
std::vector<std::string> NamesIn(const std::filesystem::path& directory);

}  // namespace orblis::testing
