// Which reader serves an image: by the extension of its name first (a sheet
// or descriptor, a form that is known but not read), then by its first and
// last bytes (a CHD, an Alcohol descriptor under another name, a Nero
// footer, the sync pattern of raw sectors, an archive), and plain 2048-byte
// sectors for everything else, devices included.

#include <array>
#include <string_view>

#include "reader/disc/VolumeDescriptors.h"
#include "reader/edge/ImageFile.h"
#include "reader/edge/OpenInput.h"
#include "reader/images/ChdFile.h"
#include "reader/images/Disc.h"
#include "reader/images/ImageForms.h"
#include "reader/images/RawTrack.h"

namespace kelvar {
namespace {

using Opener = std::unique_ptr<Disc> (*)(const std::string&);

struct NamedForm {
    std::string_view Extension;
    Opener Open;
};

constexpr std::array<NamedForm, 4> NamedForms{{
    {".cue", OpenCueSheet},
    {".ccd", OpenCloneCd},
    {".mds", OpenAlcohol},
    {".nrg", OpenNero},
}};

// Forms of disc image that users keep and this reader does not read.
struct UnreadForm {
    std::string_view Extension;
    std::string_view Kind;
};

constexpr std::array<UnreadForm, 9> UnreadForms{{
    {".mdx", "Alcohol MDX"},
    {".cdi", "DiscJuggler CDI"},
    {".b5t", "BlindWrite B5T"},
    {".b6t", "BlindWrite B6T"},
    {".toc", "cdrdao TOC"},
    {".gdi", "GD-ROM GDI"},
    {".isz", "compressed ISZ"},
    {".cso", "compressed CSO"},
    {".daa", "PowerISO DAA"},
}};

// Containers that an image is often found packed in, by their first bytes.
struct Packing {
    std::string_view Magic;
    std::string_view What;
};

constexpr std::array<Packing, 10> Packings{{
    {std::string_view("PK\x03\x04", 4), "a zip archive"},
    {std::string_view("7z\xBC\xAF\x27\x1C", 6), "a 7-Zip archive"},
    {std::string_view("Rar!\x1A\x07", 6), "a RAR archive"},
    {std::string_view("\x1F\x8B", 2), "gzip-compressed"},
    {std::string_view("\xFD"
                      "7zXZ\x00",
                      6),
     "xz-compressed"},
    {std::string_view("BZh", 3), "bzip2-compressed"},
    {std::string_view("\x28\xB5\x2F\xFD", 4), "zstd-compressed"},
    {std::string_view("CISO", 4), "a compressed CSO image"},
    {std::string_view("IsZ!", 4), "a compressed ISZ image"},
    {std::string_view("DAA\0", 4), "a PowerISO DAA image"},
}};

// Extensions under which raw sectors are kept; a file so named that is
// neither raw sectors nor an ISO 9660 image is refused rather than served.
constexpr std::array<std::string_view, 4> RawExtensions{".bin", ".img", ".mdf", ".raw"};

// The ISO 9660 standard identifier at byte 1 of block 16.
constexpr uint64_t VolumeDescriptorId = 16 * 2048 + 1;

bool HasNeroFooter(const ImageFile& file) {
    if (file.Size() < 12) return false;
    const std::string tail = file.ReadAt(file.Size() - 12, 12);
    return tail.substr(0, 4) == "NER5" || tail.substr(4, 4) == "NERO";
}

std::unique_ptr<Disc> OpenByContent(const std::string& path, const std::string& extension) {
    std::string head, identifier;
    bool nero = false;
    bool udf = false;
    {
        const ImageFile file(path, path);
        head = file.ReadAt(0, 16);
        identifier = file.ReadAt(VolumeDescriptorId, 5);
        nero = HasNeroFooter(file);
        // A UDF disc without ISO 9660 descriptors, which --check names.
        udf = WalkDescriptors([&](uint64_t block) { return file.ReadAt(block * 2048, 2048); },
                              FirstDescriptorBlock)
                  .Udf;
    }
    if (StartsWithChdTag(head)) return OpenChd(path);
    if (head.starts_with("MEDIA DESCRIPTOR")) return OpenAlcohol(path);
    if (nero) return OpenNero(path);
    if (StartsWithSync(head)) return OpenRawSectors(path);
    if (identifier != "CD001" && !udf) {
        for (const Packing& packing : Packings) {
            if (head.starts_with(packing.Magic)) {
                throw DiscError(path + ": " + std::string(packing.What) +
                                ", not a disc image; unpack the image from it first");
            }
        }
        for (const std::string_view raw : RawExtensions) {
            if (extension == raw) {
                throw DiscError(path +
                                ": not a disc image of a known kind: no sync pattern of raw "
                                "sectors at its start and no ISO 9660 volume descriptor");
            }
        }
    }
    return OpenPlainImage(path);
}

}  // namespace

std::unique_ptr<Disc> OpenDisc(const std::string& path) {
    const std::string extension = LowerExtension(path);
    for (const NamedForm& form : NamedForms) {
        if (extension == form.Extension) return form.Open(path);
    }
    for (const UnreadForm& form : UnreadForms) {
        if (extension == form.Extension) {
            throw DiscError(path + ": " + std::string(form.Kind) +
                            " images are not read; convert it to BIN/CUE or ISO first");
        }
    }
    // Devices, and paths that do not open, are for the plain reader to judge.
    if (!IsRegularFile(path)) return OpenPlainImage(path);
    return OpenByContent(path, extension);
}

}  // namespace kelvar
