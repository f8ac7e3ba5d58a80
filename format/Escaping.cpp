#include "format/Escaping.h"

#include "format/Utf8.h"

namespace format {

std::string EscapedText(std::string_view text, std::string_view alsoEscaped) {
    std::string shown;
    while (!text.empty()) {
        const size_t length = PrintableUtf8Length(text);
        if (length > 0 && alsoEscaped.find(text[0]) == std::string_view::npos) {
            shown.append(text.substr(0, length));
            text.remove_prefix(length);
        } else {
            AppendHexEscape(shown, static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
        }
    }
    return shown;
}

}  // namespace format
