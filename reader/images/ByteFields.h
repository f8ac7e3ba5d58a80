#pragma once

// Fields of a binary descriptor read with their bounds checked: a field that
// would lie past the end of the bytes read is an error of the descriptor,
// never a read past the buffer.

#include <cstdint>
#include <string>
#include <string_view>

#include "reader/images/Disc.h"

namespace kelvar {

class ByteFields {
public:
    // bytes must outlive the ByteFields; errors begin with "<image>: <what>".
    ByteFields(std::string_view bytes, std::string image, std::string what)
        : bytes_(bytes), image_(std::move(image)), what_(std::move(what)) {}

    uint64_t Size() const { return bytes_.size(); }

    // The length bytes at offset; throws DiscError when they are not all there.
    std::string_view Slice(uint64_t offset, uint64_t length) const {
        if (offset > bytes_.size() || length > bytes_.size() - offset) {
            throw DiscError(image_ + ": " + what_ + " is cut short: " + std::to_string(length) +
                            " bytes at byte " + std::to_string(offset) + " lie past its end at " +
                            std::to_string(bytes_.size()));
        }
        return bytes_.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    }

    uint8_t U8(uint64_t offset) const { return static_cast<uint8_t>(Slice(offset, 1)[0]); }
    uint16_t Le16(uint64_t offset) const { return static_cast<uint16_t>(Little(offset, 2)); }
    uint32_t Le32(uint64_t offset) const { return static_cast<uint32_t>(Little(offset, 4)); }
    uint64_t Le64(uint64_t offset) const { return Little(offset, 8); }
    uint16_t Be16(uint64_t offset) const { return static_cast<uint16_t>(Big(offset, 2)); }
    uint32_t Be32(uint64_t offset) const { return static_cast<uint32_t>(Big(offset, 4)); }
    uint64_t Be64(uint64_t offset) const { return Big(offset, 8); }

    // A DiscError "<image>: <what> <problem>".
    DiscError Error(const std::string& problem) const {
        return DiscError(image_ + ": " + what_ + " " + problem);
    }

private:
    uint64_t Little(uint64_t offset, uint64_t length) const {
        const std::string_view field = Slice(offset, length);
        uint64_t value = 0;
        for (size_t i = field.size(); i-- > 0;) {
            value = value << 8 | static_cast<uint8_t>(field[i]);
        }
        return value;
    }

    uint64_t Big(uint64_t offset, uint64_t length) const {
        uint64_t value = 0;
        for (const char c : Slice(offset, length)) value = value << 8 | static_cast<uint8_t>(c);
        return value;
    }

    std::string_view bytes_;
    std::string image_;
    std::string what_;
};

}  // namespace kelvar
