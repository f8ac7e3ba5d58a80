#include "format/Zisofs.h"

#include "format/RecordFields.h"

namespace format {

std::optional<uint32_t> ZisofsHeaderSize(std::string_view data) {
    if (data.size() < ZisofsHeaderBytes || !data.starts_with(ZisofsMagic)) return std::nullopt;
    return Le32At(data, ZisofsMagic.size());
}

}  // namespace format
