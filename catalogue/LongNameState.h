#pragma once

// What showing the names of a disc as its authors wrote them (--long-names)
// keeps from one load to the next; LongNames.h does the showing.

#include <cstdint>
#include <vector>

namespace orblis {

// The tree whose names the listing shows.
enum class NameTree {
    Recorded,   // the primary tree by its identifiers (those in UTF-8 decoded)
    RockRidge,  // the primary tree with the names of its Rock Ridge NM entries
    Joliet,     // the tree of the Joliet supplementary volume descriptor
};

struct LongNameState {
    NameTree Tree = NameTree::Recorded;
    uint8_t Skip = 0;           // bytes each system use area skips (the root's SP entry)
    uint32_t RootExtent = 0;    // the first block of the shown tree's root
    bool HasJoliet = false;     // the descriptor dump holds a Joliet descriptor
    uint32_t JolietExtent = 0;  // its root's first block
    int32_t JolietBlocks = 0;   // and length in blocks
    // Directories of the listing whose rows cannot tell their length (a
    // relocated directory shown at its CL entry, a real parent named by PL):
    // their first blocks. Their own record of themselves tells it.
    std::vector<uint32_t> LengthFromSelf;
};

}  // namespace orblis
