#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reader/CopyRange.h"
#include "reader/LineError.h"
#include "reader/RunJobs.h"
#include "tests/reader/Bytes.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;
using testing::ReadAll;
using testing::SameBytes;

constexpr uint64_t MiB = uint64_t{1} << 20;
constexpr uint64_t GiB = uint64_t{1} << 30;

char PatternByte(uint64_t offset) { return static_cast<char>(offset * 7 + offset / 4099); }

// A disc of size bytes that serves PatternByte through Read (unless told to
// leave the buffer alone), records each read, and fails a read that reaches
// byte failAt.
class FakeDisc : public Disc {
public:
    explicit FakeDisc(uint64_t size) : size_(size) {}
    uint64_t Size() const override { return size_; }
    size_t Read(uint64_t offset, char* buffer, size_t count) override {
        if (offset + count > failAt) throw DiscError("fake.img: Input/output error");
        reads.push_back({offset, count});
        if (offset >= size_) return 0;
        count = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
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

TEST_F(CopyRangeTest, CopiesThroughTheBufferInPiecesOfOneMebibyte) {
    FakeDisc disc(5 * MiB + 7);
    const int fd = Create("out");
    CopyRange(disc, 12345, 3 * MiB + 999, fd);
    close(fd);
    EXPECT_TRUE(SameBytes(ReadAll(dir_ / "out"), Pattern(12345, 3 * MiB + 999)));
    const std::vector<std::pair<uint64_t, size_t>> reads = {
        {12345, MiB}, {12345 + MiB, MiB}, {12345 + 2 * MiB, MiB}, {12345 + 3 * MiB, 999}};
    EXPECT_EQ(disc.reads, reads);
}

TEST_F(CopyRangeTest, KeepsOffsetsAndCountsWholePastFourGibibytes) {
    // A range of 2.5 GiB that crosses the 4 GiB mark: every byte is asked for
    // once, in order, from the right offset. The bytes themselves go nowhere.
    FakeDisc disc(6 * GiB);
    disc.fill = false;
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const uint64_t start = 3 * GiB + 2048, count = 2 * GiB + GiB / 2 + 1;
    CopyRange(disc, start, count, fd);
    close(fd);
    uint64_t next = start;
    for (const auto& [offset, size] : disc.reads) {
        ASSERT_EQ(offset, next);
        next += size;
    }
    EXPECT_EQ(next, start + count);
}

TEST_F(CopyRangeTest, CopiesAPlainSpanFromItsBaseInTheKernel) {
    const std::string junk(1000, 'j');
    const std::string data = Pattern(0, 3 * MiB);
    {
        std::ofstream out(dir_ / "image", std::ios::binary);
        out << junk << data;
    }
    const int image = open((dir_ / "image").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(image, 0);
    FakeDisc disc(data.size());
    disc.plain = PlainSpan{image, junk.size()};
    const int fd = Create("out");
    CopyRange(disc, 10, 2 * MiB + 5000, fd);
    close(fd);
    close(image);
    EXPECT_TRUE(SameBytes(ReadAll(dir_ / "out"), data.substr(10, 2 * MiB + 5000)));
    EXPECT_TRUE(disc.reads.empty());
}

TEST_F(CopyRangeTest, FallsBackToReadsWhereTheKernelCannotCopy) {
    // copy_file_range refuses a character device as its source.
    const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    FakeDisc disc(MiB);
    disc.plain = PlainSpan{zero, 0};
    const int fd = Create("out");
    CopyRange(disc, 100, 5000, fd);
    close(fd);
    close(zero);
    EXPECT_TRUE(SameBytes(ReadAll(dir_ / "out"), Pattern(100, 5000)));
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
            RunJobLine(disc, JobLine{1, 4096, 2 * MiB, c.target});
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
