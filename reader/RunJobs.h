#pragma once

// Carrying out job lines against the disc.

#include "reader/Disc.h"
#include "reader/JobFile.h"

namespace kelvar {

// Reads the line's range of the disc and writes it to its target: the dump file
// under its own name, any other target under its SafeName in the current
// directory, each written atomically (TargetFile). A range must lie on the
// disc; the dump file alone is still written with the part of the range that
// does, before the line fails. Throws LineError or DiscError with the reason
// the line failed; an existing target is then left as it was (the dump file
// excepted, as just said).
void RunJobLine(Disc& disc, const JobLine& line);

}  // namespace kelvar
