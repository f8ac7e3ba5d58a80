// A file of raw sectors with no sheet beside it, as a .bin or .img is often
// kept when its sheet is lost. The whole file is taken as the data track, and
// its sector size is told by where the second sync pattern stands: at 2352
// bytes for bare sectors, at 2448 when 96 subchannel bytes follow each one.

#include "reader/images/ImageForms.h"
#include "reader/images/RawTrack.h"

namespace kelvar {

std::unique_ptr<Disc> OpenRawSectors(const std::string& path) {
    TrackPlan plan;
    plan.Image = path;
    plan.Files.push_back(std::make_unique<ImageFile>(path, path));
    const ImageSource& file = *plan.Files.front();
    uint32_t stride = 2352;
    if (!StartsWithSync(file.ReadAt(2352, 12)) && StartsWithSync(file.ReadAt(2448, 12))) {
        stride = 2448;
    }
    TrackPiece piece;
    piece.Layout = {SectorForm::Raw, stride, false};
    piece.Sectors = SectorsToEnd(path, file, 0, stride);
    plan.Tracks.push_back({1, 0, {piece}});
    return MakeRawTrack(std::move(plan));
}

}  // namespace kelvar
