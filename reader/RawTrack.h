#pragma once

// The disc served from the sectors of its data tracks as a sheet or descriptor
// places them: one or more runs of sectors ("pieces") in one or more files,
// each sector 2048 bytes of user data alone, 2336 bytes of a mode 2 sector
// after its sync and header, or the whole 2352-byte sector, each possibly
// followed by subchannel bytes.
//
// A disc whose data lies in its first session is served as its first data
// track alone: logical block b is sector b of that track, counted over its
// pieces in order. A disc whose last session with data is a later one (a
// CD-Extra: audio first, the data track in the second session) is served as a
// drive serves it: block b is the sector at disc address b, in whichever data
// track holds it, since the ISO 9660 tree of a later session counts its
// blocks from the start of the disc; and the volume descriptors are those of
// that last session, so blocks 16 to 18 (what a browser reads of the
// descriptors, the path table that begins at block 18 of most discs
// included) and on to the set's terminator are the blocks at the same places
// from the start of its first data track. A block that lies in no data track
// (audio, the gap between sessions) is an error for the read that reaches it.
//
// Reading a raw sector takes its user data from where the header's mode byte
// puts it (byte 16 for mode 1, byte 24 for mode 2 form 1, after the 8-byte
// subheader). A sector that holds no user data of a data track (no sync
// pattern, mode 0, mode 2 form 2, a mode byte of no mode) is an error for the
// read that reaches it, never a block of wrong bytes.

#include <cstdint>
#include <memory>
#include <optional>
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

struct TrackPiece {
    size_t File = 0;      // index into TrackPlan::Files
    uint64_t Offset = 0;  // byte of the file where the piece's first sector begins
    uint64_t Sectors = 0;
    SectorLayout Layout;
};

// One data track: its pieces in order, and where it begins on the disc.
struct DataTrack {
    int Number = 1;  // the number of the track, for messages
    // The disc address of its first sector (its INDEX 01); used when the
    // disc is served at its disc addresses.
    uint64_t Start = 0;
    std::vector<TrackPiece> Pieces;
};

// Everything a sheet or descriptor says about the data it serves.
struct TrackPlan {
    std::string Image;  // the image's path as given, for messages
    std::vector<std::unique_ptr<ImageSource>> Files;
    // The first data track alone, or, with LastSession, every data track of
    // the disc.
    std::vector<DataTrack> Tracks;
    // The disc address where the first data track of the last session with
    // data begins, when that session is a later one: the disc is then served
    // at its disc addresses.
    std::optional<uint64_t> LastSession;
};

// The disc of the plan. Throws DiscError when a piece does not lie whole in
// its file ("<image>: file "<name>" is truncated: track 1 needs 331 sectors of
// 2352 bytes from byte 0 but the file holds 330"), when the track holds no
// sectors ("<image>: track 1 holds no sectors"; with LastSession, when no
// track holds any), or when two tracks would share a disc address.
std::unique_ptr<Disc> MakeRawTrack(TrackPlan plan);

// The whole sectors of stride bytes from offset to the end of file. Throws
// DiscError "<image>: file "<name>" is truncated: its last sector holds 100 of
// 2352 bytes" when a part of a sector is left over.
uint64_t SectorsToEnd(const std::string& image, const ImageSource& file, uint64_t offset,
                      uint32_t stride);

// How messages name file of image: "the image" when it is the image itself,
// else file "<name>".
std::string FileSubject(const std::string& image, const ImageSource& file);

// Whether bytes begins with the 12-byte sync pattern of a raw sector:
// 00, ten bytes FF, 00.
bool StartsWithSync(std::string_view bytes);

}  // namespace kelvar
