/*
 * Opens a CHD as a disc by turning its header, track list and hunk map into a TrackPlan for
 * MakeRawTrack. Every track leaves a mark in the plan, but only data tracks add something to read.
 * The readers borrow the file, which passes to the ChdSource at the end.
 */
#include "reader/images/ChdFile.h"

#include <algorithm>

#include "reader/images/ChdHeader.h"
#include "reader/images/ChdMap.h"
#include "reader/images/ChdSource.h"
#include "reader/images/ChdTracks.h"
#include "reader/images/RawTrack.h"

namespace kelvar {

bool StartsWithChdTag(std::string_view bytes) { return bytes.starts_with("MComprHD"); }

std::unique_ptr<Disc> OpenChd(const std::string& path) {
    return OpenChd(std::make_unique<ImageFile>(path, path), path);
}

std::unique_ptr<Disc> OpenChd(std::unique_ptr<ImageSource> file, const std::string& image) {
    const ChdHeader header = ReadChdHeader(*file, image);
    const std::vector<ChdTrack> tracks = ReadChdTracks(*file, header, image);

    TrackPlan plan;
    plan.Image = image;
    for (const ChdTrack& track : tracks) {
        // Every track, for what a read outside the data tracks meets.
        plan.Marks.push_back({track.Number, track.DiscStart,
                              track.DiscStart + (track.Frames - track.KeptPregap), !track.Data});
        if (!track.Data) continue;
        TrackPiece piece;
        piece.File = 0;
        // Counted in whole 2448-byte frames: a track with FirstFrame 1000 and KeptPregap 150
        // begins at 1150 * 2448 = 2815200.
        piece.Offset = (track.FirstFrame + track.KeptPregap) * CdFrameBytes;
        piece.Sectors = track.Frames - track.KeptPregap;
        piece.Layout = {track.Form, CdFrameBytes, false};
        plan.Tracks.push_back({track.Number, track.DiscStart, {piece}});
    }
    if (plan.Tracks.empty()) throw DiscError(image + ": no data track");
    // The map has to be read before the next statement moves file away.
    std::vector<HunkEntry> map = ReadChdMap(*file, header, image);
    plan.Files.push_back(std::make_unique<ChdSource>(std::move(file), header, std::move(map)));
    return MakeRawTrack(std::move(plan));
}

}  // namespace kelvar
