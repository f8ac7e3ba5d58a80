#include "reader/SafeName.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace kelvar {
namespace {

bool IsAscii(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Length of the valid UTF-8 sequence at the front of bytes, 0 when there is none.
size_t Utf8SequenceLength(std::string_view bytes) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    size_t length;
    uint32_t code;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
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
    // tests hold for the name whatever its bytes mean.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return std::nullopt;
    }
    if (auto converted = ShiftJisToUtf8(name)) return converted;
    return std::string(name);
}

std::string MessageName(std::string_view target) {
    if (target.empty()) return "(empty name)";
    const std::string text = ShiftJisToUtf8(target).value_or(std::string(target));
    std::string shown;
    std::string_view rest = text;
    while (!rest.empty()) {
        const unsigned char c = static_cast<unsigned char>(rest[0]);
        const size_t length = Utf8SequenceLength(rest);
        // U+0080 to U+009F are the C1 controls, which some terminals obey.
        const bool control =
            c < 0x20 || c == 0x7F ||
            (length == 2 && c == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0);
        if (length == 0 || control) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
            rest.remove_prefix(1);
        } else {
            shown.append(rest.substr(0, length));
            rest.remove_prefix(length);
        }
    }
    return shown;
}

}  // namespace kelvar
