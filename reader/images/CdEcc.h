#pragma once

// The error correction of a raw CD-ROM sector of mode 1: the P and Q parity
// (a Reed-Solomon product code over GF(2^8)) that follows the header, the user
// data, the EDC and the eight zero bytes. The 2236 bytes from the header on
// (the P parity included) are 1118 16-bit words, each byte of a word in a
// plane of its own. P: the 43 columns of the first 24 rows of 43 words, two
// parity words each (bytes 2076 to 2247). Q: 26 diagonals of 43 words, the
// k-th word of diagonal d being word (44k + 43d) mod 1118, two parity words
// each (bytes 2248 to 2351). A vector with its two parity symbols adds up to
// zero, and so does it with its symbols weighted by the powers of the
// primitive element, the last symbol by 1, the one before it by 2, and so on.

#include <cstddef>

#include "reader/images/Disc.h"

namespace kelvar {

// Writes the P and then the Q parity of the raw sector from its bytes 12 to
// 2075 as they stand: the header included for mode 1, taken as zeros for
// mode 2 (form 1), whose parity leaves the header out.
void WriteCdEcc(unsigned char* sector);

}  // namespace kelvar
