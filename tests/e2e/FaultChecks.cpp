#include "tests/e2e/FaultChecks.h"

#include <sys/stat.h>
#include <unistd.h>

#include "tests/fixtures/TempDir.h"

namespace orblis::testing {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t ContentKept = 1 << 20;

std::string Describe(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return "<gone>";
    if (S_ISDIR(info.st_mode)) return "<directory>";
    if (S_ISLNK(info.st_mode)) return "<link> " + fs::read_symlink(path).string();
    if (!S_ISREG(info.st_mode)) return "<other>";
    if (std::uintmax_t(info.st_size) > ContentKept) {
        return "<large> " + std::to_string(info.st_size) + " bytes, modified " +
               std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    }
    return ReadFile(path);
}

std::string Printable(const std::string& bytes) {
    std::string shown;
    for (unsigned char c : bytes.substr(0, 80)) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += char(c);
        } else {
            static const char digits[] = "0123456789abcdef";
            shown += "\\x";
            shown += digits[c >> 4];
            shown += digits[c & 15];
        }
    }
    return bytes.size() > 80 ? shown + "..." : shown;
}

}  // namespace

std::optional<std::string> Installed(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return std::nullopt;
}

TreeSnapshot Snapshot(const fs::path& root, const fs::path& skip) {
    TreeSnapshot snapshot;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        if (!skip.empty() && it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        snapshot[fs::relative(it->path(), root).string()] = Describe(it->path());
    }
    return snapshot;
}

::testing::AssertionResult SameTree(const TreeSnapshot& before, const TreeSnapshot& after) {
    std::string differences;
    for (const auto& [path, was] : before) {
        auto now = after.find(path);
        if (now == after.end()) {
            differences += "  gone: " + Printable(path) + "\n";
        } else if (now->second != was) {
            differences += "  changed: " + Printable(path) + "\n";
        }
    }
    for (const auto& [path, is] : after) {
        if (before.count(path) == 0) differences += "  new: " + Printable(path) + "\n";
    }
    if (differences.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tree around the working directory changed:\n"
                                         << differences;
}

std::map<std::string, std::string> EntriesOf(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir)) {
        entries[entry.path().filename().string()] = Describe(entry.path());
    }
    return entries;
}

std::string Listing(const std::map<std::string, std::string>& entries) {
    std::string listing;
    for (const auto& [name, content] : entries) {
        listing += "  \"" + Printable(name) + "\" (" + std::to_string(content.size()) + " bytes)\n";
    }
    return listing;
}

std::vector<std::string> FindNamed(const fs::path& root, const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        for (const std::string& name : names) {
            if (entry.path().filename() == name) found.push_back(entry.path().string());
        }
    }
    return found;
}

::testing::AssertionResult WholeLines(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (text[i] == '\r' || text[i] == '\n') {
            return ::testing::AssertionFailure() << "a lone " << (text[i] == '\r' ? "CR" : "LF")
                                                 << " at byte " << i << " of " << Printable(text);
        }
    }
    if (!text.empty() && !text.ends_with("\r\n")) {
        return ::testing::AssertionFailure()
               << "the last line has no line end: " << Printable(text);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult EndedWithBanner(ScreenSession& session, const std::string& finalLine) {
    const std::optional<int> status = session.WaitExit();
    if (!status) {
        return ::testing::AssertionFailure() << "the program did not end\n" << session.Dump();
    }
    if (*status != 0) {
        return ::testing::AssertionFailure() << "exit status " << *status << "\n" << session.Dump();
    }
    if (session.AlternateScreen()) {
        return ::testing::AssertionFailure() << "the alternate screen was kept\n" << session.Dump();
    }
    return ScreenRowsAre(session, {"ORBLIS Ver1.00", finalLine, ""});
}

std::string PathShown(const ScreenSession& session) {
    std::string path = session.Text(5, 3, 57);
    path.erase(path.find_last_not_of(' ') + 1);
    return path;
}

std::string MessageShown(const ScreenSession& session) {
    std::string message = session.Text(25, 4, 67);
    message.erase(message.find_last_not_of(' ') + 1);
    return message;
}

bool CursorOn(const ScreenSession& session, int row) {
    const int code = session.Cell(row + 6, 4).ColourCode();
    return code == 10 || code == 11;
}

bool WaitForPathChange(ScreenSession& session, const std::string& from) {
    return session.WaitFor([&](const ScreenSession& s) {
        return s.Rows() >= 25 && s.Text(25, 1, 1) == "╰" && PathShown(s) != from;
    }) && session.WaitStable();
}

bool WaitForPath(ScreenSession& session, const std::string& path) {
    return session.WaitFor([&](const ScreenSession& s) {
        return s.Rows() >= 25 && s.Text(25, 1, 1) == "╰" && PathShown(s) == path;
    }) && session.WaitStable();
}

bool WaitForCommandDone(ScreenSession& session, int row) {
    const int next = row > 1 ? row - 1 : 2;
    session.SendKey(row > 1 ? Key::Up : Key::Down);
    return session.WaitFor([next](const ScreenSession& s) { return CursorOn(s, next); }) &&
           session.WaitStable();
}

}  // namespace orblis::testing
