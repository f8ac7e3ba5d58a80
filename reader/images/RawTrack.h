#pragma once

// The disc served from the sectors of its data tracks as a sheet or descriptor
// places them: one or more runs of sectors ("pieces") in one or more files,
// each sector 2048 bytes of user data alone, 2336 bytes of a mode 2 sector
// after its sync and header, or the whole 2352-byte sector, each possibly
// followed by subchannel bytes.
//
// Every data track is served at its disc address, as a drive serves it, so
// that a file whose extent lies in a later track (the MPEG files of a Video
// CD, in track 2 on) is read where its record says: block b is the sector at
// disc address b, in whichever data track holds it. A disc whose data lies in
// its first session counts its addresses from its first data track's start
// (track 1's, on every disc whose data comes first). A disc whose last
// session with data is a later one (a CD-Extra: audio first, the data track
// in the second session) counts from the start of the disc, since the ISO
// 9660 tree of a later session does; and the volume descriptors are those of
// that last session, so blocks 16 to 18 (what a browser reads of the
// descriptors, the path table that begins at block 18 of most discs
// included) and on to the set's terminator are the blocks at the same places
// from the start of its first data track. A block that lies in no data track
// is an error for the read that reaches it, which says what lies there by the
// plan's track marks: "range lies in audio track 2" or "range lies in the gap
// before track 3" (a pregap, the gap between sessions).
//
// Reading a raw sector takes its user data from where the header's mode byte
// puts it (byte 16 for mode 1, byte 24 for mode 2 form 1, after the 8-byte
// subheader). A sector that holds no user data of a data track (no sync
// pattern, mode 0, mode 2 form 2, a mode byte of no mode) is an error for the
// read that reaches it, never a block of wrong bytes; a form 2 sector's is a
// Form2Sector. The whole sectors are read by ReadRawSectors: as the image
// keeps them, or, for 2336-byte sectors, after the sync pattern and the
// header that their address gives them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/edge/ImageFile.h"
#include "reader/images/Disc.h"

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
    // The disc address of its first sector (its INDEX 01).
    uint64_t Start = 0;
    std::vector<TrackPiece> Pieces;
};

// A track as the disc's table of contents lists it, data or audio: what a
// read that falls outside the data tracks is told.
struct TrackMark {
    int Number = 1;
    uint64_t Start = 0;  // the disc address of its INDEX 01
    // Where its sectors end, where the image says: the first sector of the
    // next track's pregap, or its session's lead-out.
    std::optional<uint64_t> End;
    bool Audio = false;
};

// Everything a sheet or descriptor says about the data it serves.
struct TrackPlan {
    std::string Image;  // the image's path as given, for messages
    std::vector<std::unique_ptr<ImageSource>> Files;
    // Every data track of the disc that the image places; the first data
    // track at least.
    std::vector<DataTrack> Tracks;
    // Every track of the disc, where the image gives them, for the messages
    // of reads outside the data tracks.
    std::vector<TrackMark> Marks;
    // The disc address where the first data track of the last session with
    // data begins, when that session is a later one: the disc's addresses
    // then count from its start.
    std::optional<uint64_t> LastSession;
};

// The disc of the plan. Throws DiscError when a piece of the first data track
// (with LastSession: of any) does not lie whole in its file ("<image>: file
// "<name>" is truncated: track 1 needs 331 sectors of 2352 bytes from byte 0
// but the file holds 330"), when the first data track holds no sectors
// ("<image>: track 1 holds no sectors"; with LastSession, when no track holds
// any), or, with LastSession, when two tracks would share a disc address. A
// later data track of a disc of one data session is cut to the sectors its
// file holds, and left out where it would share addresses with a track
// before it: its first track is served as it always was.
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
