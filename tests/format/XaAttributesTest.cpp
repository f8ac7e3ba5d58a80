// The XA attributes at the front of a directory record's system use area, as
// vcdimager and the XA mastering tools write them, and the 16 bytes of them
// that a RIFF CDXA file's fmt chunk holds.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "format/XaAttributes.h"

namespace format {
namespace {

using namespace std::string_literals;

TEST(XaAttributesTest, AreReadFromTheFrontOfTheSystemUseArea) {
    const struct {
        std::string area;
        std::optional<XaAttributes> read;
        bool form2;
        const char* why;
    } cases[] = {
        {"\0\0\0\0\x15\x55XA\x01\0\0\0\0\0"s, XaAttributes{0, 0, 0x1555, 1}, true,
         "a Video CD's MPEG file: form 2"},
        {"\0\0\0\0\x0D\x55XA\0\0\0\0\0\0"s, XaAttributes{0, 0, 0x0D55, 0}, false,
         "a Video CD's INFO.VCD: form 1"},
        {"\x01\x02\x03\x04\x25\x55XA\x07\0\0\0\0\0"s + "RRrest",
         XaAttributes{0x0102, 0x0304, 0x2555, 7}, true,
         "an interleaved file, owner ids big-endian, entries after"},
        {"\0\0\0\0\x8D\x55XA\0\0\0\0\0"s, std::nullopt, false, "13 bytes: too short"},
        {"\0\0\0\0\x15\x55xa\x01\0\0\0\0\0"s, std::nullopt, false, "no signature"},
        {"RR\x05\x01\x81NM\x05\x01\0ABC"s, std::nullopt, false, "Rock Ridge entries alone"},
        {"", std::nullopt, false, "no system use area"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto read = ReadXaAttributes(c.area);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(read && read->HoldsForm2(), c.form2);
    }
}

TEST(XaAttributesTest, TheFormatBytesAreThoseOfTheRecordPaddedToSixteen) {
    const std::string recorded = "\x01\x02\x03\x04\x15\x55XA\x09\0\0\0\0\0"s;
    const auto read = ReadXaAttributes(recorded);
    ASSERT_TRUE(read);
    EXPECT_EQ(XaAttributeBytes(*read), recorded.substr(0, 9) + std::string(7, '\0'));
}

}  // namespace
}  // namespace format
