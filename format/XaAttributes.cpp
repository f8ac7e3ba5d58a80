#include "format/XaAttributes.h"

namespace format {
namespace {

uint16_t Be16At(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                 static_cast<unsigned char>(bytes[at + 1]));
}

void AppendBe16(std::string& bytes, uint16_t value) {
    bytes += static_cast<char>(value >> 8);
    bytes += static_cast<char>(value & 0xFF);
}

}  // namespace

std::optional<XaAttributes> ReadXaAttributes(std::string_view systemUse) {
    if (systemUse.size() < XaAttributesBytes || systemUse.substr(6, 2) != XaSignature) {
        return std::nullopt;
    }
    return XaAttributes{Be16At(systemUse, 0), Be16At(systemUse, 2), Be16At(systemUse, 4),
                        static_cast<uint8_t>(systemUse[8])};
}

std::string XaAttributeBytes(const XaAttributes& attributes) {
    std::string bytes;
    AppendBe16(bytes, attributes.Group);
    AppendBe16(bytes, attributes.User);
    AppendBe16(bytes, attributes.Attributes);
    bytes += XaSignature;
    bytes += static_cast<char>(attributes.FileNumber);
    bytes.append(7, '\0');
    return bytes;
}

}  // namespace format
