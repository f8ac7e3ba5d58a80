#include "reader/Disc.h"

namespace kelvar {

std::unique_ptr<Disc> OpenDisc(const std::string& path) {
    // Only plain images so far; the raw-sector forms recognise themselves here.
    return OpenPlainImage(path);
}

}  // namespace kelvar
