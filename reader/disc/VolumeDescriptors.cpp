/*
 * Walks a disc's volume descriptors and, from what the walk found, words the reason why the disc
 * cannot be listed as ISO 9660. WalkDescriptors gets its blocks through a callback and knows
 * nothing of read errors; WhyNoIsoVolume supplies one that turns a DiscError into an empty block
 * and remembers its message.
 */
#include "reader/disc/VolumeDescriptors.h"

#include <array>
#include <string_view>

#include "format/Joliet.h"
#include "format/RecordFields.h"

namespace kelvar {
namespace {

constexpr uint64_t BlockSize = 2048;
// A disc that holds more descriptors than these in a row is hostile.
constexpr uint64_t MaxDescriptors = 256;
constexpr std::string_view IsoIdentifier = "CD001";
constexpr std::array<std::string_view, 4> UdfOthers{"BEA01", "TEA01", "BOOT2", "CDW02"};
constexpr std::array<std::string_view, 2> UdfNsr{"NSR02", "NSR03"};

bool IsOneOf(std::string_view identifier, const auto& identifiers) {
    for (const std::string_view known : identifiers) {
        if (identifier == known) return true;
    }
    return false;
}

}  // namespace

DescriptorSet WalkDescriptors(const BlockReader& read, uint64_t first) {
    DescriptorSet set;
    for (uint64_t block = first; block < first + MaxDescriptors; ++block) {
        const std::string bytes = read(block);
        // Too short to hold an identifier: the end of the disc or, with the callback below, a
        // failed read. Either ends the walk and keeps what was counted so far.
        if (bytes.size() < 1 + IsoIdentifier.size()) break;
        const std::string_view identifier = std::string_view(bytes).substr(1, IsoIdentifier.size());
        const auto type = static_cast<uint8_t>(bytes[0]);
        if (identifier == IsoIdentifier) {
            ++set.Blocks;
            set.Primary = set.Primary || type == format::PrimaryDescriptor;
            if (type == format::PrimaryDescriptor && !set.PrimaryBlock) set.PrimaryBlock = block;
            // The size is checked before substr, which throws when its start lies past the end of
            // a short block.
            if (type == format::SupplementaryDescriptor && !set.JolietBlock &&
                bytes.size() >= format::DescriptorEscapes + 3 &&
                format::IsJolietEscape(
                    std::string_view(bytes).substr(format::DescriptorEscapes, 3))) {
                set.JolietBlock = block;
            }
            if (type == format::SetTerminator) break;
        } else if (IsOneOf(identifier, UdfNsr)) {
            ++set.Blocks;
            set.Udf = true;
        } else if (IsOneOf(identifier, UdfOthers)) {
            ++set.Blocks;
        } else {
            break;
        }
    }
    return set;
}

std::optional<std::string> WhyNoIsoVolume(Disc& disc) {
    if (disc.Size() == 0) return "the image is empty";
    std::optional<std::string> readError;
    const DescriptorSet set = WalkDescriptors(
        [&](uint64_t block) {
            std::string bytes(BlockSize, '\0');
            try {
                bytes.resize(disc.Read(block * BlockSize, bytes.data(), bytes.size()));
            } catch (const DiscError& error) {
                // An empty block stops the walk, so this message is reported only if the very
                // first block failed; once a descriptor was counted, the answers below take
                // precedence.
                if (!readError) readError = error.what();
                bytes.clear();
            }
            return bytes;
        },
        FirstDescriptorBlock);
    if (set.Primary) {
        // A root that lies past the end: an image cut short, which would
        // show no listing and blame the directory's work file.
        std::string descriptor(BlockSize, '\0');
        // The walk keeps block numbers, not bytes, so the primary descriptor is read again.
        // PrimaryBlock is set whenever Primary is. If this read fails, the root check is skipped
        // and the disc still counts as ISO 9660.
        try {
            descriptor.resize(
                disc.Read(*set.PrimaryBlock * BlockSize, descriptor.data(), descriptor.size()));
        } catch (const DiscError&) {
            descriptor.clear();
        }
        if (descriptor.size() >= format::DescriptorRoot + format::MinRecordBytes) {
            const uint64_t root =
                format::Le32At(descriptor, format::DescriptorRoot + format::RecordExtent);
            // Only the root's first byte is tested: a root at block 20 begins at byte 40960, so an
            // image of 40960 bytes or fewer is cut short. A root of 0 is not judged here.
            if (root > 0 && root * BlockSize >= disc.Size()) {
                return "the image is cut short: its root directory lies past its end";
            }
        }
        return std::nullopt;
    }
    // Udf is asked before Blocks because UDF descriptors are counted in Blocks too.
    if (set.Udf) return "no ISO 9660 volume descriptor: a UDF-only disc";
    if (set.Blocks > 0) return "no ISO 9660 primary volume descriptor";
    if (readError) return readError;
    return "not a disc image";
}

}  // namespace kelvar
