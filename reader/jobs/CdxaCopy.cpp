/*
 * Builds a RIFF file of raw sectors in one pass over the disc. CopyCdxa first sizes the data from
 * the ranges alone, then reads batches of sectors, shows each sector to a SectorForms and writes
 * the batch behind the space kept for the header. The header goes in last, since without a
 * record's attributes its fields depend on what the sectors held. A copy that throws midway
 * therefore leaves sectors in fd with no header before them.
 */
#include "reader/jobs/CdxaCopy.h"

#include <algorithm>
#include <string>
#include <vector>

#include "reader/edge/CopyRange.h"
#include "reader/edge/LineError.h"

namespace kelvar {
namespace {

constexpr uint64_t BlockBytes = 2048;
// Whole sectors read at once: about 600 KiB.
constexpr uint64_t BatchSectors = 256;
// A sector's header mode byte, and its subheader's file number and submode.
constexpr size_t ModeByte = 15;
constexpr size_t FileNumberByte = 16;
constexpr size_t SubmodeByte = 18;
constexpr unsigned char SubmodeForm2 = 0x20;

// Lowest byte first, as RIFF stores numbers: 2388 (0x954) becomes 54 09 00 00. Bits above 32 are
// dropped, so CopyCdxa bounds the size beforehand.
void AppendLe32(std::string& bytes, uint64_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(value >> shift & 0xFF);
}

// What the sectors of the file say of it, for a record without XA attributes.
struct SectorForms {
    bool Form1 = false;
    std::optional<uint8_t> FileNumber;  // of its first form 2 sector

    void Add(const char* sector) {
        const bool form2 = sector[ModeByte] == 2 &&
                           (static_cast<unsigned char>(sector[SubmodeByte]) & SubmodeForm2) != 0;
        // Mode 1 sectors count here too: the submode is looked at only in a mode 2 sector.
        if (!form2) {
            Form1 = true;
        } else if (!FileNumber) {
            FileNumber = static_cast<uint8_t>(sector[FileNumberByte]);
        }
    }
};

std::string Header(const format::XaAttributes& xa, uint64_t dataBytes) {
    std::string header = "RIFF";
    // Leaves out "RIFF" and this number itself, 8 bytes: one sector gives 36 + 2352 = 2388.
    AppendLe32(header, CdxaHeaderBytes - 8 + dataBytes);
    header += "CDXA";
    header += "fmt ";
    AppendLe32(header, 16);
    header += format::XaAttributeBytes(xa);
    header += "data";
    AppendLe32(header, dataBytes);
    return header;
}

}  // namespace

bool MarkedForm2(const RecordedFile& recorded) { return recorded.Xa && recorded.Xa->HoldsForm2(); }

// True for no ranges at all.
bool WholeSectors(std::span<const DiscRange> ranges) {
    return std::all_of(ranges.begin(), ranges.end(),
                       [](const DiscRange& range) { return range.Start % BlockBytes == 0; });
}

void CopyCdxa(Disc& disc, std::span<const DiscRange> ranges,
              const std::optional<format::XaAttributes>& xa, int fd, Pace& pace) {
    uint64_t sectors = 0;
    // Rounded up per range, as the batches below are, so that the header's size matches what is
    // written: 5000 bytes take 3 sectors.
    for (const DiscRange& range : ranges) sectors += (range.Count + BlockBytes - 1) / BlockBytes;
    const uint64_t dataBytes = sectors * RawSectorBytes;
    if (dataBytes > UINT32_MAX - (CdxaHeaderBytes - 8)) {
        throw LineError("a form 2 file too large for a RIFF file");
    }
    std::vector<char> buffer(BatchSectors * RawSectorBytes);
    SectorForms forms;
    uint64_t at = CdxaHeaderBytes;
    for (const DiscRange& range : ranges) {
        // The division would silently drop an offset within a block, hence the need for
        // WholeSectors.
        uint64_t sector = range.Start / BlockBytes;
        uint64_t bytesLeft = range.Count;
        while (bytesLeft > 0) {
            // A step of 5000 is cut to 4096, two sectors; one below 2048 is raised to a block, or
            // the loop would never advance.
            const uint64_t step = pace.Step(std::min(bytesLeft, BatchSectors * BlockBytes));
            // Whole sectors, the last one's bytes as the range counts them.
            const uint64_t bytes = step >= bytesLeft
                                       ? bytesLeft
                                       : std::max(step / BlockBytes * BlockBytes, BlockBytes);
            const size_t count = static_cast<size_t>((bytes + BlockBytes - 1) / BlockBytes);
            pace.Before(bytes);
            size_t got = 0;
            try {
                got = disc.ReadRawSectors(sector, buffer.data(), count);
            } catch (const NoRawSectors&) {
                throw LineError(std::string("form 2 data not in the image: ") +
                                (xa && xa->HoldsForm2()
                                     ? "its XA attributes mark a form 2 file, and the image "
                                       "holds 2048 bytes of each sector"
                                     : "the image holds 2048 bytes of some of its sectors"));
            }
            if (got < count) throw ImageEnded();
            for (size_t i = 0; i < count; ++i) forms.Add(buffer.data() + i * RawSectorBytes);
            WriteAllAt(fd, buffer.data(), count * RawSectorBytes, at);
            at += count * RawSectorBytes;
            sector += count;
            bytesLeft -= bytes;
            pace.After(bytes);
        }
    }
    format::XaAttributes attributes;
    if (xa) {
        attributes = *xa;
    } else {
        attributes.Attributes = format::XaFlagForm2;
        if (forms.Form1) attributes.Attributes |= format::XaFlagInterleaved;
        // 0 when no form 2 sector was met.
        attributes.FileNumber = forms.FileNumber.value_or(0);
    }
    const std::string header = Header(attributes, dataBytes);
    WriteAllAt(fd, header.data(), header.size(), 0);
}

}  // namespace kelvar
