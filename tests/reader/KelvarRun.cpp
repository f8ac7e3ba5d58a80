#include "tests/reader/KelvarRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/fixtures/Unprivileged.h"
#include "tests/reader/Bytes.h"

namespace kelvar::testing {

namespace fs = std::filesystem;

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

void WriteAt(const fs::path& path, uint64_t offset, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    close(fd);
}

void WriteZeros(const fs::path& path, uint64_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0) << path;
    const std::string zeros(1 << 20, '\0');
    for (uint64_t at = 0; at < size;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(zeros.size(), size - at));
        const ssize_t written = pwrite(fd, zeros.data(), count, static_cast<off_t>(at));
        ASSERT_GT(written, 0) << path;
        at += static_cast<uint64_t>(written);
    }
    close(fd);
}

bool WritesInto(pid_t pid, const fs::path& dir) {
    std::error_code error;
    const fs::path where = fs::canonical(dir, error);
    const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        const fs::path file = fs::read_symlink(entry.path(), error);
        struct stat status;
        if (!error && file.parent_path() == where && stat(entry.path().c_str(), &status) == 0 &&
            status.st_size > 0) {
            return true;
        }
    }
    return false;
}

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

Outcome RunProgram(const fs::path& dir, const std::vector<std::string>& args,
                   const RunOptions& options, const fs::path& scratch) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "KELVAR_DISC=", 12) != 0) environment.push_back(*variable);
    }
    if (options.disc) environment.push_back("KELVAR_DISC=" + *options.disc);
    const bool asNobody = options.unprivileged && geteuid() == 0;
    std::vector<std::string> command = args;
    // nobody may not reach the build tree; the copy lies in scratch.
    if (asNobody) command[0] = orblis::testing::CopyProgram(args[0], scratch).string();
    std::vector<char*> argv, envp;
    for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    for (const auto& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    const std::string outPath = (scratch / "stdout").string();
    const std::string errPath = (scratch / "stderr").string();

    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (chdir(dir.c_str()) != 0) _exit(126);
        umask(options.umask);
        if (options.fileSizeLimit) {
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (asNobody && !orblis::testing::BecomeNobody()) _exit(126);
        if (options.timeLimit) alarm(*options.timeLimit);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    Outcome outcome;
    if (child < 0) return outcome;
    if (options.whileRunning) options.whileRunning(child);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = ReadAll(outPath);
    outcome.err = ReadAll(errPath);
    return outcome;
}

namespace {

uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

std::vector<Extent> FindExtents(const ImageBytes& read, const std::string& path) {
    const std::string descriptor = read(16 * 2048 + 156, 34);
    std::vector<Extent> extents{{int64_t{Le32(descriptor, 2)} * 2048, Le32(descriptor, 10)}};
    std::istringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        const Extent directory = extents.front();
        const std::string records =
            read(static_cast<uint64_t>(directory.start), static_cast<size_t>(directory.size));
        std::vector<Extent> found;
        for (size_t at = 0; at < records.size();) {
            const size_t length = static_cast<unsigned char>(records[at]);
            if (length == 0) {  // records do not cross a block boundary
                at = (at / 2048 + 1) * 2048;
                continue;
            }
            std::string name =
                records.substr(at + 33, static_cast<unsigned char>(records[at + 32]));
            if (const size_t semicolon = name.find(';'); semicolon != std::string::npos) {
                name.resize(semicolon);
            }
            if (name.ends_with('.')) name.pop_back();
            if (name == part) {
                found.push_back({int64_t{Le32(records, at + 2)} * 2048, Le32(records, at + 10)});
                // All but the last record of a file in several extents carry
                // the flag of more to come.
                if ((records[at + 25] & 0x80) == 0) break;
            }
            at += length;
        }
        if (found.empty()) return {};
        extents = found;
    }
    return extents;
}

Extent FindExtent(const std::string& image, const std::string& path) {
    const auto extents = FindExtents(
        [&](uint64_t offset, size_t count) {
            return offset < image.size() ? image.substr(offset, count) : std::string();
        },
        path);
    return extents.empty() ? Extent{} : extents.front();
}

ImageBytes ReadImageFile(const fs::path& image) {
    return [image](uint64_t offset, size_t count) {
        std::string bytes(count, '\0');
        const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = fd < 0 ? 0 : pread(fd, bytes.data(), count, static_cast<off_t>(offset));
        if (fd >= 0) close(fd);
        bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
        return bytes;
    };
}

std::string JobLineText(int64_t start, int64_t count, const std::string& target) {
    const auto item = [](int64_t value) {
        const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
        return (value < 0 ? '-' : ' ') + std::to_string(magnitude) + ' ';
    };
    return item(1) + " " + item(start) + " " + item(count) + " " + target + "\r\n";
}

std::vector<kelvar::ProgressState> ChannelReports(const std::string& text) {
    std::vector<kelvar::ProgressState> reports;
    EXPECT_TRUE(text.empty() || text.back() == '\n') << text;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = std::min(text.find('\n', from), text.size());
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        unsigned long long filesDone, files, done, bytes, rate;
        char name[1100] = {};
        if (std::sscanf(line.c_str(), "%llu %llu %llu %llu %llu %1099s", &filesDone, &files, &done,
                        &bytes, &rate, name) < 5) {
            ADD_FAILURE() << "not a report: " << line;
            continue;
        }
        reports.push_back({filesDone, files, done, bytes, rate, name});
    }
    return reports;
}

}  // namespace kelvar::testing
