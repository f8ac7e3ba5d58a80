// The characters of the names a disc records: Joliet's UCS-2, UTF-8, and
// the version suffix.

#include <gtest/gtest.h>

#include <string>

#include "format/Joliet.h"
#include "format/Utf8.h"

namespace format {
namespace {

using namespace std::string_literals;

TEST(NamesTest, JolietAndUtf8NamesDecodeToCharacters) {
    EXPECT_EQ(Utf16Characters("\x00\x61\x65\xE5"s), U"a日");
    EXPECT_EQ(Utf16Characters("\xD8\x3D\xDE\x00"s), U"\U0001F600") << "a surrogate pair";
    EXPECT_EQ(Utf16Characters("\xD8\x3D\x00\x61"s), U"\uFFFDa") << "a lone high surrogate";
    EXPECT_EQ(Utf16Characters("\xDE\x00"s), U"\uFFFD") << "a lone low surrogate";
    EXPECT_EQ(Utf16Characters("\x00\x61\x62"s), U"a\uFFFD") << "an odd byte";

    EXPECT_EQ(Utf8Characters("caf\xC3\xA9"), U"café");
    EXPECT_EQ(Utf8Characters("\xC3"), std::nullopt) << "cut short";
    EXPECT_EQ(Utf8Characters("\xC0\xAF"), std::nullopt) << "overlong";
    EXPECT_EQ(Utf8Characters("\xED\xA0\x80"), std::nullopt) << "a surrogate";
    EXPECT_EQ(Utf8Characters("\x93\xFA\x96\x7B"), std::nullopt) << "Shift-JIS";
    EXPECT_EQ(Utf8Of(U"café😀"), "caf\xC3\xA9\xF0\x9F\x98\x80");

    EXPECT_EQ(WithoutVersion(U"README.TXT;1"), U"README.TXT");
    EXPECT_EQ(WithoutVersion(U"A;12"), U"A");
    EXPECT_EQ(WithoutVersion(U"A;"), U"A;");
    EXPECT_EQ(WithoutVersion(U"A;1x"), U"A;1x");
}

TEST(NamesTest, AJolietNameIsItsUtf8WithoutTheVersion) {
    EXPECT_EQ(JolietName("\x00\x61\x65\xE5\x00;\x00\x31"s), "a\xE6\x97\xA5");
    EXPECT_EQ(JolietName("\x00\x61\x00;"s), "a;") << "no digits: no version";
    EXPECT_TRUE(IsJolietEscape("%/E"));
    EXPECT_FALSE(IsJolietEscape("%/F"));
}

}  // namespace
}  // namespace format
