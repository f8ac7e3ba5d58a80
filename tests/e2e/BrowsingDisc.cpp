#include "tests/e2e/BrowsingDisc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orblis::testing {

namespace {

std::string RootFileName(int n) {
    return std::string("F") + char('0' + n / 10) + char('0' + n % 10) + ".TXT";
}

// ":\" and each directory with its "\": the path field's text.
std::string PathField(const std::string& directory) {
    std::string path = ":\\";
    for (char c : directory) {
        path += c == '/' ? '\\' : c;
    }
    return directory.empty() ? path : path + "\\";
}

}  // namespace

std::string RootFileBytes(int n) {
    const std::size_t size = n == 5 ? LargeFileSize : n == 37 ? 0 : std::size_t(n) * 13;
    std::string bytes(size, '\0');
    for (std::size_t k = 0; k < size; ++k) {
        bytes[k] = char((k * 7 + std::size_t(n) * 31 + k / 256) & 0xFF);
    }
    return bytes;
}

void Press(ScreenSession& session, const KeyPress& key) {
    if (key.Named) {
        session.SendKey(*key.Named, key.Shift);
    } else {
        session.SendKeys(key.Bytes);
    }
}

::testing::AssertionResult WaitShows(ScreenSession& session, const FinishedScreen& expected,
                                     std::chrono::milliseconds timeout) {
    session.WaitFor([&](const ScreenSession& s) { return bool(ShowsScreen(s, expected)); },
                    timeout);
    if (!session.WaitStable()) {
        return ::testing::AssertionFailure() << "the output never paused\n" << session.Dump();
    }
    return ShowsScreen(session, expected);
}

std::string JobLineOf(const ImageEntry& entry) {
    return " 1   " + std::to_string(uint64_t(entry.Extent) * 2048) + "   " +
           std::to_string(entry.Size) + "  " + entry.Name + "\r\n";
}

void BrowsingDisc::SetUp() {
    for (int n = 1; n <= 37; ++n) {
        WriteFile(tree / RootFileName(n), RootFileBytes(n));
    }
    std::filesystem::create_directories(tree / "AA" / "BB" / "CC");
    WriteFile(tree / "AA" / "ONE.TXT", "one\r\n");
    WriteFile(tree / "AA" / "BB" / "TWO.TXT", "two\r\n");
    WriteFile(tree / "AA" / "BB" / "CC" / "DEEP.TXT", "deep\r\n");

    IsoOptions options;
    options.Tool = IsoTool::Xorriso;
    options.PathTableAtBlock18 = false;
    options.VolumeId = BrowsingVolume;
    MakeIso(tree, image, options);
    ASSERT_EQ(Entries().size(), std::size_t(RootEntries));
    ASSERT_EQ(Entry(3).Name, "AA");
    ASSERT_EQ(Entry(4).Name, "F01.TXT;1");
}

const std::vector<ImageEntry>& BrowsingDisc::Entries(const std::string& directory) {
    auto found = directories_.find(directory);
    if (found == directories_.end()) {
        found = directories_
                    .emplace(directory, ReadDirectory(image, directory.empty() ? "/" : directory))
                    .first;
    }
    return found->second;
}

const ImageEntry& BrowsingDisc::Entry(int index, const std::string& directory) {
    return Entries(directory).at(std::size_t(index - 1));
}

FinishedScreen BrowsingDisc::ScreenOf(const std::string& directory, int page, int cursorRow,
                                      const std::set<int>& tagged) {
    const std::vector<ImageEntry>& entries = Entries(directory);
    std::vector<ListRow> rows = RowsOf(entries);
    FinishedScreen screen;
    screen.VolumeLabel = BrowsingVolume;
    screen.Path = PathField(directory);
    CountFiles(entries, screen);
    for (int index : tagged) {
        rows.at(std::size_t(index - 1)).Tagged = true;
        screen.TaggedBytes += entries[std::size_t(index - 1)].Size;
        ++screen.TaggedCount;
    }
    screen.Pages = (int(rows.size()) + 17) / 18;
    screen.Page = page;
    const std::size_t first = std::size_t(page - 1) * 18;
    screen.Rows.assign(rows.begin() + long(first),
                       rows.begin() + long(std::min(rows.size(), first + 18)));
    screen.CursorRow = cursorRow;
    return screen;
}

std::unique_ptr<ScreenSession> BrowsingDisc::StartBrowsing(
    const std::map<std::string, std::string>& env) {
    auto session = StartOrblis(25, 80, env);
    EXPECT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    return session;
}

FileIdentity IdentityOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw std::runtime_error("cannot stat " + path.string() + ": " + std::strerror(errno));
    }
    return {static_cast<unsigned long long>(info.st_ino),
            static_cast<long long>(info.st_mtim.tv_sec),
            static_cast<long long>(info.st_mtim.tv_nsec)};
}

std::vector<std::string> NamesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace orblis::testing
