#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "reader/jobs/JobFile.h"

namespace kelvar {

void PrintTo(const JobLine& line, std::ostream* out) {
    *out << "{" << line.Lead << ", " << line.Start << ", " << line.Count << ", \"" << line.Target
         << "\"}";
}

namespace {

constexpr int64_t Max = std::numeric_limits<int64_t>::max();
constexpr int64_t Min = std::numeric_limits<int64_t>::min();

struct GoodCase {
    const char* what;
    std::string text;
    std::vector<JobLine> lines;
};

TEST(ParseJobFile, ReadsTheLinesItIsGiven) {
    using namespace std::string_literals;
    const GoodCase cases[] = {
        {"the volume descriptor dump",
         " 1   32808   4096  orblis$.dat\r\n",
         {{1, 32808, 4096, "orblis$.dat"}}},
        {"a copy keeps the version suffix",
         " 1   34816   1234  A.TXT;1\r\n",
         {{1, 34816, 1234, "A.TXT;1"}}},
        {"several lines in order",
         " 1   34816   1234  A.TXT;1\r\n 1   0   0  B;1\r\n 1   2048   7  C\r\n",
         {{1, 34816, 1234, "A.TXT;1"}, {1, 0, 0, "B;1"}, {1, 2048, 7, "C"}}},
        {"negative numbers take the sign position",
         " 1  -2048  -4096  orblis$.dat\r\n",
         {{1, -2048, -4096, "orblis$.dat"}}},
        {"LF alone ends a line",
         " 1   0   10  A\n 1   10   20  B\n",
         {{1, 0, 10, "A"}, {1, 10, 20, "B"}}},
        {"a last line without its line end",
         " 1   0   10  A\r\n 1   5   6  B",
         {{1, 0, 10, "A"}, {1, 5, 6, "B"}}},
        {"0x1A ends the file", " 1   0   10  A\r\n\x1A garbage\r\nmore", {{1, 0, 10, "A"}}},
        {"0x1A right after the last target", " 1   0   10  A\x1A", {{1, 0, 10, "A"}}},
        {"an empty file", "", {}},
        {"only an end-of-text byte", "\x1A", {}},
        {"a CR alone at the very end", " 1   0   1  A\r\n\r", {{1, 0, 1, "A"}}},
        {"the target is every byte after the separator",
         " 1   0   1   two  spaces ;1 \r\n",
         {{1, 0, 1, " two  spaces ;1 "}}},
        {"Shift-JIS and other high bytes in the target",
         " 1   0   1  \x83\x65\x83\x58\x83\x67.TXT;1\r\n",
         {{1, 0, 1, "\x83\x65\x83\x58\x83\x67.TXT;1"}}},
        {"an empty target is kept for its line to refuse",
         " 1   0   1  \r\n 1   0   1  B\r\n",
         {{1, 0, 1, ""}, {1, 0, 1, "B"}}},
        {"a NUL byte stays in the target", " 1   0   1  A\0B\r\n"s, {{1, 0, 1, "A\0B"s}}},
        {"leading zeros and minus zero", " 01  -0   007  A\r\n", {{1, 0, 7, "A"}}},
        {"the ends of int64",
         " 1   9223372036854775807  -9223372036854775808  A\r\n",
         {{1, Max, Min, "A"}}},
        {"a line of the longest length, and its CR",
         " 1   0   1  " + std::string(MaxJobLineBytes - 12, 'L') + "\r\n",
         {{1, 0, 1, std::string(MaxJobLineBytes - 12, 'L')}}},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(ParseJobFile(c.text, "orblis$.tmp"), c.lines) << c.what;
        } catch (const JobFileError& error) {
            ADD_FAILURE() << c.what << ": " << error.what();
        }
    }
}

TEST(ParseJobFile, NamesTheFileAndTheLineOfAMalformedLine) {
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::string text;
        int line;
        bool overlong = false;
    } cases[] = {
        {"an empty line", " 1   0   1  A\r\n\r\n 1   0   1  B\r\n", 2},
        {"no separator after the count", " 1   0   1\r\n", 1},
        {"no separator before the target", " 1   0   1 A\r\n", 1},
        {"a missing field", " 1   0  A\r\n", 1},
        {"no sign position", "1   0   1  A\r\n", 1},
        {"a plus sign", " 1  +0   1  A\r\n", 1},
        {"a digit missing", " 1   0    A\r\n", 1},
        {"non-digits", " 1   0x10   1  A\r\n", 1},
        {"a tab for a separator", " 1 \t0   1  A\r\n", 1},
        {"the lead is not 1", " 1   0   1  A\r\n 2   0   1  B\r\n", 2},
        {"a negative lead", "-1   0   1  A\r\n", 1},
        {"a start past int64", " 1   9223372036854775808   1  A\r\n", 1},
        {"a count below int64", " 1   0  -9223372036854775809  A\r\n", 1},
        {"twenty digits", " 1   0   99999999999999999999  A\r\n", 1},
        {"a CR inside the target", " 1   0   1  A\rB\r\n", 1},
        {"the third of three", " 1   0   1  A\r\n 1   0   1  B\n 1   0   1\r\n", 3},
        {"a malformed line before 0x1A", " 1   0   1  A\r\nbad\x1A", 2},
        {"a NUL inside a number", " 1   0\0   1  A\r\n"s, 1},
        {"a line one byte too long",
         " 1   0   1  A\r\n 1   0   1  " + std::string(MaxJobLineBytes - 11, 'L') + "\r\n", 2,
         true},
        {"a line too long without its line end", std::string(3 * MaxJobLineBytes, ' '), 1, true},
        {"leading zeros past the bound", " 1   " + std::string(MaxJobLineBytes, '0') + "1   1  A",
         1, true},
    };
    for (const auto& c : cases) {
        try {
            ParseJobFile(c.text, "orblis$.tmp");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const JobFileError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "orblis$.tmp: line " + std::to_string(c.line) + ": malformed job line" +
                          (c.overlong ? " (longer than 65536 bytes)" : ""))
                << c.what;
        }
    }
}

// Lines of every length up to the longest, read from a file in pieces: each
// read ends somewhere in a line, and a CR LF falls across one now and then.
TEST(JobFileReader, ReadsAFileLineByLineAndAgainFromTheStart) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvar-jobfile-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string path = (dir / "kelvar.lst").string();
    std::vector<JobLine> expected;
    std::string text;
    for (size_t length = 1; text.size() < 5 * MaxJobLineBytes; length = length * 3 + 7) {
        const JobLine line{1, int64_t(length) * 2048, int64_t(length),
                           std::string(std::min(length, MaxJobLineBytes - 40), 'N')};
        text += " 1   " + std::to_string(line.Start) + "   " + std::to_string(line.Count) + "  " +
                line.Target + (length % 2 ? "\r\n" : "\n");
        expected.push_back(line);
        if (length > MaxJobLineBytes) length = 1;
    }
    {
        std::ofstream out(path, std::ios::binary);
        out << text << "\x1A and whatever follows";
    }
    JobFileReader reader(path);
    ASSERT_TRUE(reader.CheckEveryLine());
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<JobLine> lines;
        for (JobLine line; reader.Next(line);) {
            lines.push_back(line);
            EXPECT_EQ(reader.LineNumber(), int64_t(lines.size()));
        }
        EXPECT_EQ(lines, expected) << "pass " << pass;
        reader.Rewind();
    }

    const std::string missing = (dir / "orblis$.tmp").string();
    try {
        JobFileReader refused(missing);
        ADD_FAILURE() << "no error for a missing file";
    } catch (const JobFileError& error) {
        EXPECT_EQ(std::string(error.what()), missing + ": No such file or directory");
    }
    try {
        JobFileReader refused(dir.string());
        ADD_FAILURE() << "no error for a directory";
    } catch (const JobFileError& error) {
        EXPECT_EQ(std::string(error.what()), dir.string() + ": Is a directory");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelvar
