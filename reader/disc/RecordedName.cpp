#include "reader/disc/RecordedName.h"

#include <cstdint>

#include "reader/edge/Cp932.h"

namespace kelvar {
namespace {

constexpr std::string_view WidePlaceholder = "\x81\xAC";
constexpr char NarrowPlaceholder = '\xFF';

}  // namespace

bool ShownAs(std::u32string_view characters, std::string_view shown) {
    for (const char32_t c : characters) {
        const std::string bytes = Cp932Of(c);
        if (bytes.empty()) {
            // Which of the two placeholders the screen took depends on how
            // wide the terminal draws the character; either names it.
            if (shown.starts_with(WidePlaceholder)) {
                shown.remove_prefix(WidePlaceholder.size());
            } else if (!shown.empty() && shown[0] == NarrowPlaceholder) {
                shown.remove_prefix(1);
            } else {
                return false;
            }
        } else if (shown.starts_with(bytes)) {
            shown.remove_prefix(bytes.size());
        } else if ((c == '\r' || c == '\n' || c == 0x1A) && shown.starts_with('_')) {
            shown.remove_prefix(1);
        } else {
            return false;
        }
    }
    return shown.empty();
}

bool IsUsableName(std::string_view name) {
    // "." and ".." begin with a dot too.
    return !name.empty() && !name.starts_with('.') &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace kelvar
