#include "reader/edge/Cp932.h"

#include <iconv.h>

#include <cstdint>
#include <vector>

#include "format/Utf8.h"

namespace kelvar {

std::string Cp932Of(char32_t character) {
    if (character < 0x80) return std::string(1, static_cast<char>(character));
    if (character == 0xA5) return "\x5C";
    if (character >= 0xFF61 && character <= 0xFF9F) {
        return std::string(1, static_cast<char>(character - 0xFF61 + 0xA1));
    }
    static const iconv_t converter = iconv_open("CP932", "UTF-32LE");
    if (converter == reinterpret_cast<iconv_t>(-1) || character > 0x10FFFF) return {};
    const auto value = static_cast<uint32_t>(character);
    char in[4] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF),
                  static_cast<char>(value >> 16 & 0xFF), static_cast<char>(value >> 24)};
    char out[8];
    char* inAt = in;
    char* outAt = out;
    size_t inLeft = sizeof in, outLeft = sizeof out;
    const size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (done == static_cast<size_t>(-1) || inLeft != 0) return {};
    return std::string(out, static_cast<size_t>(outAt - out));
}

std::optional<std::string> ShiftJisToUtf8(std::string_view bytes) {
    // ASCII is the same in both, and needs no table.
    if (format::IsAscii(bytes)) return std::string(bytes);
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

}  // namespace kelvar
