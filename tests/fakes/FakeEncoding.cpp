#include <map>

#include "format/Utf8.h"
#include "tests/fakes/Fakes.h"

namespace orblis::testing {

Bytes FakeEncoding::ShiftJisOfUtf8(std::string_view utf8) {
    static const std::map<char32_t, Bytes> table = {
        {U'日', "\x93\xFA"}, {U'本', "\x96\x7B"}, {U'語', "\x8C\xEA"}, {U'の', "\x82\xCC"},
        {U'フ', "\x83\x74"}, {U'ァ', "\x83\x40"}, {U'イ', "\x83\x43"}, {U'ル', "\x83\x8B"},
        {U'名', "\x96\xBC"}, {U'資', "\x8E\x91"}, {U'料', "\x97\xBF"},
    };
    ++Calls;
    Bytes shown;
    while (!utf8.empty()) {
        const format::Utf8Character c = format::DecodeUtf8(utf8);
        if (c.Length <= 0) {
            shown += '\xFF';
            utf8.remove_prefix(1);
            continue;
        }
        utf8.remove_prefix(size_t(c.Length));
        if (c.Character < 0x80) {
            shown += char(c.Character);
        } else if (const auto found = table.find(c.Character); found != table.end()) {
            shown += found->second;
        } else {
            shown += c.Character >= 0x1F000 ? "\x81\xAC" : "\xFF";
        }
    }
    return shown;
}

}  // namespace orblis::testing
