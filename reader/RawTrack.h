#pragma once

// The disc served from the sectors of one data track as a sheet or descriptor
// places them: one or more runs of sectors ("pieces") in one or more files,
// each sector 2048 bytes of user data alone, 2336 bytes of a mode 2 sector
// after its sync and header, or the whole 2352-byte sector, each possibly
// followed by subchannel bytes. Logical block b of the disc is sector b of the
// track, counted over the pieces in order.
//
// Reading a raw sector takes its user data from where the header's mode byte
// puts it (byte 16 for mode 1, byte 24 for mode 2 form 1, after the 8-byte
// subheader). A sector that holds no user data of a data track (no sync
// pattern, mode 0, mode 2 form 2, a mode byte of no mode) is an error for the
// read that reaches it, never a block of wrong bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reader/Disc.h"
#include "reader/ImageFile.h"

namespace kelvar {

// What the bytes of one sector in the file are.
enum class SectorForm : uint8_t {
    UserData,  // the 2048 bytes of user data alone
    Mode2,     // 2336 bytes: a mode 2 sector after sync and header, subheader first
    Raw,       // 2352 bytes from the sync pattern on
};

struct SectorLayout {
    SectorForm Form = SectorForm::Raw;
    // Bytes from one sector to the next: the form's size plus any subchannel
    // bytes that follow each sector.
    uint32_t Stride = 2352;
    // The file holds each 16-bit word with its two bytes swapped (a sheet's
    // MOTOROLA file).
    bool Swapped = false;
};

// The size of a sector of form, without subchannel bytes.
uint32_t FormSize(SectorForm form);

struct TrackPiece {
    size_t File = 0;      // index into TrackPlan::Files
    uint64_t Offset = 0;  // byte of the file where the piece's first sector begins
    uint64_t Sectors = 0;
    SectorLayout Layout;
};

// Everything a sheet or descriptor says about the data track it serves.
struct TrackPlan {
    std::string Image;  // the image's path as given, for messages
    int Track = 1;      // the number of the track, for messages
    std::vector<ImageFile> Files;
    std::vector<TrackPiece> Pieces;
};

// The disc of the plan. Throws DiscError when a piece does not lie whole in
// its file ("<image>: file "<name>" is truncated: track 1 needs 331 sectors of
// 2352 bytes from byte 0 but the file holds 330") or the track holds no
// sectors ("<image>: track 1 holds no sectors").
std::unique_ptr<Disc> MakeRawTrack(TrackPlan plan);

// The whole sectors of stride bytes from offset to the end of file. Throws
// DiscError "<image>: file "<name>" is truncated: its last sector holds 100 of
// 2352 bytes" when a part of a sector is left over.
uint64_t SectorsToEnd(const std::string& image, const ImageFile& file, uint64_t offset,
                      uint32_t stride);

// How messages name file of image: "the image" when it is the image itself,
// else file "<name>".
std::string FileSubject(const std::string& image, const ImageFile& file);

// Whether bytes begins with the 12-byte sync pattern of a raw sector:
// 00, ten bytes FF, 00.
bool StartsWithSync(std::string_view bytes);

}  // namespace kelvar
