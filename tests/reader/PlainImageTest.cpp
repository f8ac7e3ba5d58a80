#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "reader/images/Disc.h"

namespace kelvar {
namespace {

namespace fs = std::filesystem;

class PlainImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kelvar-plain-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(PlainImageTest, ReadsAFileOfAnySizeAndStopsAtItsEnd) {
    std::string bytes(5000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 251);
    const fs::path path = dir_ / "odd.iso";
    std::ofstream(path, std::ios::binary) << bytes;

    const auto disc = OpenPlainImage(path.string());
    EXPECT_EQ(disc->Size(), 5000u);
    const struct {
        uint64_t offset;
        size_t count;
        size_t read;
    } cases[] = {
        {0, 2048, 2048}, {4096, 2048, 904}, {4999, 10, 1}, {5000, 10, 0}, {1u << 31, 10, 0},
    };
    for (const auto& c : cases) {
        std::string buffer(c.count, '\x55');
        ASSERT_EQ(disc->Read(c.offset, buffer.data(), c.count), c.read) << c.offset;
        EXPECT_EQ(buffer.substr(0, c.read),
                  bytes.substr(std::min<uint64_t>(c.offset, 5000), c.read))
            << c.offset;
    }
    const auto plain = disc->Plain();
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->Base, 0u);
    char first = 0;
    EXPECT_EQ(pread(plain->Fd, &first, 1, 0), 1);
    EXPECT_EQ(first, bytes[0]);
    // The descriptor does not pass to programs the reader might start.
    EXPECT_NE(fcntl(plain->Fd, F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(PlainImageTest, NamesTheImageThatCannotBeOpened) {
    const std::string missing = (dir_ / "missing.iso").string();
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {missing, missing + ": No such file or directory"},
        {dir_.string(), dir_.string() + ": Is a directory"},
        {"/dev/null", "/dev/null: a character device, not a regular file or block device"},
    };
    for (const auto& c : cases) {
        try {
            OpenPlainImage(c.path);
            ADD_FAILURE() << c.path << ": opened";
        } catch (const DiscError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
}

}  // namespace
}  // namespace kelvar
