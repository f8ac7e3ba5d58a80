#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "reader/jobs/SafeName.h"

namespace kelvar {
namespace {

using namespace std::string_literals;

// テスト in Shift-JIS and in UTF-8.
const std::string TesutoSjis = "\x83\x65\x83\x58\x83\x67";
const std::string TesutoUtf8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";

TEST(SafeName, MakesAFileNameOfTheCurrentDirectory) {
    const struct {
        std::string target;
        std::optional<std::string> name;
    } cases[] = {
        {"A.TXT;1", "A.TXT"},
        {"A.TXT", "A.TXT"},
        {"README.", "README"},
        {"README.;1", "README"},
        {"DIR.", "DIR"},
        {"A.TXT;32767", "A.TXT"},
        {"FILE99", "FILE99"},  // digits without a semicolon are part of the name
        {"A;B;1", "A;B"},
        {"A;", "A;"},  // no version digits, no version suffix
        {"A..", "A."},
        {"a b;1", "a b"},
        {"-rf", "-rf"},
        {TesutoSjis + ".TXT;1", TesutoUtf8 + ".TXT"},
        // 表 has the trail byte 0x5C, a backslash in ASCII.
        {"\x95\x5C.DOC;1", "\xE8\xA1\xA8.DOC"},
        {"\xB1\xB2\xB3;1", "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3"},  // half-width ｱｲｳ
        // Not CP932: a lead byte without its trail, and an unassigned lead byte.
        {"\x83.TXT;1", "\x83.TXT"},
        {"\x85\x40;1", "\x85\x40"},
        {"A\x83", "A\x83"},
        {"", std::nullopt},
        {";1", std::nullopt},
        {".", std::nullopt},
        {".;1", std::nullopt},
        {"..", std::nullopt},
        {"..;1", std::nullopt},
        {"...", std::nullopt},  // one trailing dot dropped leaves ".."
        // Hidden files: the user's shell and programs read such names at start.
        {".bashrc;1", std::nullopt},
        {".profile", std::nullopt},
        {".ssh", std::nullopt},
        {".kelvar-1-0", std::nullopt},  // the reader's own temporary files
        {"..TXT;1", std::nullopt},
        {"A.bashrc;1", "A.bashrc"},
        {"a/b", std::nullopt},
        {"../x", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"DIR/;1", std::nullopt},
        {"A\0B;1"s, std::nullopt},
        {"\0"s, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeName(c.target), c.name) << "target \"" << c.target << "\"";
    }
}

TEST(ShiftJisToUtf8, ConvertsOnlyWholeValidText) {
    EXPECT_EQ(ShiftJisToUtf8("A.TXT;1"), "A.TXT;1");
    EXPECT_EQ(ShiftJisToUtf8(TesutoSjis), TesutoUtf8);
    // NEC special character row 13: ① is 0x87 0x40.
    EXPECT_EQ(ShiftJisToUtf8("\x87\x40"), "\xE2\x91\xA0");
    EXPECT_EQ(ShiftJisToUtf8("\x83\x65\x83"), std::nullopt);
    EXPECT_EQ(ShiftJisToUtf8("\xFF"), std::nullopt);
}

TEST(MessageName, ShowsTheTargetAsUtf8WithoutControlBytes) {
    const struct {
        std::string target;
        std::string shown;
    } cases[] = {
        {"A.TXT;1", "A.TXT;1"},
        {"../x", "../x"},
        {TesutoSjis + ".TXT;1", TesutoUtf8 + ".TXT;1"},
        {"\x83.TXT", "\\x83.TXT"},
        {"A\x1B[2JB", "A\\x1B[2JB"},
        {"A\0B"s, "A\\x00B"},
        {"A\x7F", "A\\x7F"},
        {"\x85\x40", "\\x85@"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageName(c.target), c.shown) << "target \"" << c.target << "\"";
    }
}

}  // namespace
}  // namespace kelvar
