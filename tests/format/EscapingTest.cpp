#include <gtest/gtest.h>

#include "format/Escaping.h"

namespace format {
namespace {

TEST(EscapedText, KeepsPrintableUtf8AndWritesEveryOtherByteAsHex) {
    struct Case {
        std::string Text;
        std::string Shown;
    };
    const Case cases[] = {
        {"notes.txt: not a disc image", "notes.txt: not a disc image"},
        {"\xE8\xAA\xAD.iso \xC2\xA5", "\xE8\xAA\xAD.iso \xC2\xA5"},  // 読.iso ¥
        {"\x1B[2J\x07\x7F\t\n", "\\x1B[2J\\x07\\x7F\\x09\\x0A"},
        {"\xC2\x9B"
         "2J",
         "\\xC2\\x9B2J"},                       // the C1 control CSI
        {"\x83\x5E\x83\x4F", "\\x83^\\x83O"},   // Shift-JIS タグ
        {"a\xFF\xE8\xAA", "a\\xFF\\xE8\\xAA"},  // a stray and a cut-off byte
        {"\xC0\xAF", "\\xC0\\xAF"},             // an overlong slash
        {"\\x1B is kept", "\\x1B is kept"},     // already escaped
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapedText(c.Text), c.Shown) << c.Shown;
    }
}

}  // namespace
}  // namespace format
