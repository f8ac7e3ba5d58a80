#include "reader/jobs/SafeName.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "reader/jobs/MessageText.h"

namespace kelvar {
namespace {

bool IsAscii(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> ShiftJisToUtf8(std::string_view bytes) {
    // ASCII is the same in both, and needs no table.
    if (IsAscii(bytes)) return std::string(bytes);
    const iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::vector<char> input(bytes.begin(), bytes.end());
    // A double-byte character never becomes more than four bytes of UTF-8, nor
    // a single byte more than three.
    std::string output(bytes.size() * 3, '\0');
    char* in = input.data();
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    // An unmapped byte (EILSEQ), a lead byte without its trail at the end
    // (EINVAL) or a substitution (a non-zero count) all mean the text is not CP932.
    if (result != 0 || inLeft != 0) return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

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
    return EscapedText(ShiftJisToUtf8(target).value_or(std::string(target)));
}

}  // namespace kelvar
