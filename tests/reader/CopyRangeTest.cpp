#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reader/edge/CopyRange.h"
#include "reader/edge/LineError.h"
#include "reader/jobs/RunJobs.h"
#include "tests/reader/Bytes.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
using testing::ReadAll;
using testing::SameBytes;

constexpr uint64_t MiB = uint64_t{1} << 20;
constexpr uint64_t GiB = uint64_t{1} << 30;

char PatternByte(uint64_t offset) { return static_cast<char>(offset * 7 + offset / 4099); }

// A disc of size bytes that serves through Read the bytes of its plain span,
// or without one PatternByte (unless told to leave the buffer alone), records
// each read, and fails a read that reaches byte failAt.
class FakeDisc : public Disc {
public:
    explicit FakeDisc(uint64_t size) : size_(size) {}
    uint64_t Size() const override { return size_; }
    size_t Read(uint64_t offset, char* buffer, size_t count) override {
        if (offset + count > failAt) throw DiscError("fake.img: Input/output error");
        reads.push_back({offset, count});
        if (offset >= size_) return 0;
        count = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
        if (fill && plain) {
            const ssize_t got = pread(plain->Fd, buffer, count, plain->Base + offset);
            return got < 0 ? 0 : static_cast<size_t>(got);
        }
        if (fill) {
            for (size_t i = 0; i < count; ++i) buffer[i] = PatternByte(offset + i);
        }
        return count;
    }
    std::optional<PlainSpan> Plain() const override { return plain; }

    std::vector<std::pair<uint64_t, size_t>> reads;
    uint64_t failAt = UINT64_MAX;
    bool fill = true;
    std::optional<PlainSpan> plain;

private:
    uint64_t size_;
};

std::string Pattern(uint64_t start, uint64_t count) {
    std::string bytes(count, '\0');
    for (uint64_t i = 0; i < count; ++i) bytes[i] = PatternByte(start + i);
    return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class CopyRangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kelvar-copy-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    int Create(const std::string& name) {
        const int fd = open((dir_ / name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        return fd;
    }

    fs::path dir_;
};

TEST_F(CopyRangeTest, CopiesThroughABufferToTheOffsetAsked) {
    FakeDisc disc(5 * MiB + 7);
    const int fd = Create("out");
    ASSERT_EQ(write(fd, "head", 4), 4);
    CopyRange(disc, 12345, 3 * MiB + 999, fd, 4);
    close(fd);
    EXPECT_TRUE(SameBytes(ReadAll(dir_ / "out"), "head" + Pattern(12345, 3 * MiB + 999)));
    // Every byte is read once, in order.
    uint64_t next = 12345;
    for (const auto& [offset, size] : disc.reads) {
        ASSERT_EQ(offset, next);
        next += size;
    }
    EXPECT_EQ(next, 12345 + 3 * MiB + 999);
}

TEST_F(CopyRangeTest, KeepsOffsetsAndCountsWholePastFourGibibytes) {
    // A range of 2.5 GiB that crosses the 4 GiB mark: every byte is asked for
    // once, in order, from the right offset. The bytes themselves go nowhere.
    FakeDisc disc(6 * GiB);
    disc.fill = false;
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const uint64_t start = 3 * GiB + 2048, count = 2 * GiB + GiB / 2 + 1;
    CopyRange(disc, start, count, fd, 0);
    close(fd);
    uint64_t next = start;
    for (const auto& [offset, size] : disc.reads) {
        ASSERT_EQ(offset, next);
        next += size;
    }
    EXPECT_EQ(next, start + count);
}

TEST_F(CopyRangeTest, CopiesAShortPlainSpanInTheKernelWhereItLiesInAPageAsTheTargetDoes) {
    // The kernel copies page by page: only where the image's byte and the
    // target's byte lie at the same place in a page is it as fast as a read
    // and a write, and only for less than the buffer holds. Elsewhere the
    // bytes go through the buffer.
    const std::string junk(1000, 'j');
    const std::string data = Pattern(0, 3 * MiB);
    WriteFile(dir_ / "image", junk + data);
    const int image = open((dir_ / "image").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(image, 0);
    constexpr uint64_t Short = MiB - 1, Long = 2 * MiB + 5000;
    const struct {
        uint64_t base, start, at, count;
        bool kernel;
    } cases[] = {
        {0, 4096, 0, Short, true},   // an even block to a new file
        {0, 4096, 0, 200704, true},  // a directory's dump
        {0, 4096, 0, MiB, false},    // as much as the buffer holds
        {0, 4096, 0, Long, false},   // more
        {0, 2048, 0, Short, false},  // an odd block
        {0, 2048, 0, Long, false},
        {0, 2048, 2048, Short, true},   // an odd block after one block of the file
        {0, 4096, 2048, Short, false},  // an even block after one block of the file
        {1000, 3096, 0, Short, true},   // a span that begins inside the file
        {1000, 3096, 0, Long, false},
        {1000, 10, 0, Short, false},
    };
    for (const auto& c : cases) {
        FakeDisc disc(data.size());
        disc.plain = PlainSpan{image, c.base};
        const int fd = Create("out");
        const std::string head(c.at, 'h');
        ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        CopyRange(disc, c.start, c.count, fd, c.at);
        close(fd);
        const std::string source = (junk + data).substr(c.base + c.start, c.count);
        EXPECT_TRUE(SameBytes(ReadAll(dir_ / "out"), head + source))
            << c.base << " " << c.start << " " << c.count;
        EXPECT_EQ(disc.reads.empty(), c.kernel)
            << c.base << " " << c.start << " " << c.at << " " << c.count;
    }
    close(image);
}

TEST_F(CopyRangeTest, LeavesAHoleWhereTheImageHasOne) {
    // 256 KiB of data, a hole to 8 MiB, 256 KiB of data at 8 MiB, a hole to 16 MiB.
    const fs::path path = dir_ / "sparse.iso";
    WriteFile(path, "");
    fs::resize_file(path, 16 * MiB);
    const std::string first = Pattern(0, MiB / 4), second = Pattern(7, MiB / 4);
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_EQ(pwrite(fd, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
        ASSERT_EQ(pwrite(fd, second.data(), second.size(), 8 * MiB),
                  static_cast<ssize_t>(second.size()));
        close(fd);
    }
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    if (static_cast<uint64_t>(status.st_blocks) * 512 >= 16 * MiB) {
        GTEST_SKIP() << "this file system keeps no holes";
    }
    std::string image(16 * MiB, '\0');
    image.replace(0, first.size(), first);
    image.replace(8 * MiB, second.size(), second);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const struct {
        uint64_t start, count, at;
        uint64_t mostAllocated;  // bytes the copy may take on the disk
    } cases[] = {
        {0, 16 * MiB, 0, MiB},                // data, hole, data, hole to the end
        {4 * MiB, 6 * MiB, 0, MiB},           // from a hole into data and on
        {2048, 12 * MiB, 0, MiB},             // an odd block: through the buffer
        {2 * MiB, 4 * MiB, 2048, 64 * 1024},  // a hole alone, after a block of the file
        {8 * MiB + 4096, 100, 0, 64 * 1024},  // data alone
    };
    for (const auto& c : cases) {
        FakeDisc disc(16 * MiB);
        disc.plain = PlainSpan{fd, 0, true};
        const int out = Create("out");
        const std::string head(c.at, 'h');
        ASSERT_EQ(write(out, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        CopyRange(disc, c.start, c.count, out, c.at);
        ASSERT_EQ(fstat(out, &status), 0);
        close(out);
        EXPECT_TRUE(SameBytes(ReadAll(dir_ / "out"), head + image.substr(c.start, c.count)))
            << c.start;
        EXPECT_LE(static_cast<uint64_t>(status.st_blocks) * 512, c.mostAllocated) << c.start;
    }

    // An image that has become shorter than the range since it was opened.
    ASSERT_EQ(truncate(path.c_str(), 8 * MiB + 100), 0);
    FakeDisc disc(16 * MiB);
    disc.plain = PlainSpan{fd, 0, true};
    const int out = Create("out");
    try {
        CopyRange(disc, 4 * MiB, 8 * MiB, out, 0);
        ADD_FAILURE() << "no error";
    } catch (const LineError& error) {
        EXPECT_EQ(std::string(error.what()), "the image ended before the range did");
    }
    close(out);
    close(fd);
}

TEST_F(CopyRangeTest, FallsBackToReadsWhereTheKernelCannotCopy) {
    // copy_file_range refuses a character device as its source.
    const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    FakeDisc disc(MiB);
    disc.plain = PlainSpan{zero, 0};
    const int fd = Create("out");
    CopyRange(disc, 4096, 5000, fd, 0);
    close(fd);
    close(zero);
    EXPECT_TRUE(SameBytes(ReadAll(dir_ / "out"), std::string(5000, '\0')));
    EXPECT_FALSE(disc.reads.empty());
}

TEST_F(CopyRangeTest, AReadErrorLeavesTheTargetAsItWas) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    {
        std::ofstream out("A.TXT", std::ios::binary);
        out << "old content";
    }
    FakeDisc disc(4 * MiB);
    disc.failAt = MiB + MiB / 2;
    const struct {
        std::string target;
        std::string name;
    } cases[] = {{"A.TXT;1", "A.TXT"}, {"orblis$.dat", "orblis$.dat"}};
    for (const auto& c : cases) {
        try {
            const JobLine line{1, 4096, 2 * MiB, c.target};
            RunTarget(disc, std::span(&line, 1));
            ADD_FAILURE() << c.target << ": no error";
        } catch (const DiscError& error) {
            EXPECT_EQ(std::string(error.what()), "fake.img: Input/output error");
        }
    }
    EXPECT_EQ(ReadAll("A.TXT"), "old content");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"A.TXT"});
    fs::current_path(previous);
}

}  // namespace
}  // namespace kelvar
