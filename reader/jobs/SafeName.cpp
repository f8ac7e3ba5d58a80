#include "reader/jobs/SafeName.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "format/Escaping.h"

namespace kelvar {

std::optional<std::string> SafeName(std::string_view target) {
    std::string_view name = target;
    size_t digits = 0;
    while (digits < name.size() && name[name.size() - 1 - digits] >= '0' &&
           name[name.size() - 1 - digits] <= '9') {
        ++digits;
    }
    if (digits > 0 && digits < name.size() && name[name.size() - 1 - digits] == ';') {
        name.remove_suffix(digits + 1);
    }
    if (name.ends_with('.')) name.remove_suffix(1);
    // These bytes never occur inside a Shift-JIS double-byte character, so the
    // tests hold for the name whatever its bytes mean. A leading "." would make
    // a hidden file: the start-up files of the user's shell and programs
    // (.bashrc, .profile, .ssh) are such names, and so are "." and "..".
    if (name.empty() || name.starts_with('.') ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return std::nullopt;
    }
    if (auto converted = ShiftJisToUtf8(name)) return converted;
    return std::string(name);
}

std::string MessageName(std::string_view target) {
    if (target.empty()) return "(empty name)";
    return format::EscapedText(ShiftJisToUtf8(target).value_or(std::string(target)));
}

}  // namespace kelvar
