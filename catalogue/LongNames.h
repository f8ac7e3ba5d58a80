#pragma once

// The names of a disc as its authors wrote them, for --long-names: the Rock
// Ridge names of the primary tree where it has them (NM entries, continued
// through CE areas; a directory relocated under RR_MOVED shown where its CL
// entry stands, with its real parent through PL, and RR_MOVED itself
// hidden), else the names of the Joliet tree (UCS-2, without a version
// suffix), else the identifiers of the primary tree, those that are UTF-8
// (level 4 or relaxed names) decoded as such. Every name reaches the screen,
// and the job lines, as Shift-JIS through the program's TextEncoding, with
// the screen's placeholder for a character CP932 lacks; the sector reader
// finds the record again by that form and gives the copy the exact name.
//
// OpenDisc and LoadListing call these steps only with Program::LongNames set;
// the decoding of the records themselves stays DecodeDirectory's, and this
// changes the rows it made.

#include <cstdint>
#include <string_view>

#include "catalogue/DirectoryRecords.h"
#include "catalogue/Program.h"

namespace orblis {

// The volume descriptor dump under --long-names: from the same byte, and on
// to the end of block 23, so that the primary volume descriptor and the seven
// blocks after it, where a supplementary one and the set terminator stand,
// come in one job.
inline constexpr int64_t LongVolumeDumpLength =
    8 * BlockBytes - (VolumeDumpStart - 16 * BlockBytes);

// The length of the volume descriptor dump to ask for.
int64_t VolumeDumpLengthOf(const Program& program);

// Reads the volume descriptor dump for a Joliet supplementary volume
// descriptor (an escape sequence %/@, %/C or %/E) before the set terminator,
// and notes its root in Program::Names.
void NoteJolietRoot(Program& program);

// With the primary tree's root in the dump file: the tree to show and where
// its root lies. The primary tree when the root's own record begins its
// system use area with an SP entry (its skip length is noted); else the
// Joliet tree when there is one, whose root is then dumped (its failure line
// goes into failure when that is still empty); else the primary tree by its
// identifiers.
RootLocation ChooseNameTree(Program& program, RootLocation primaryRoot, Bytes& failure);

// Gives the rows that DecodeDirectory made from the first dirLength bytes of
// the dump file the names of the tree shown, the real size of a zisofs file,
// and with Rock Ridge hides relocated directories where they lie and
// RR_MOVED in the root, shows each relocated directory at its CL entry and
// points the parent entry of one at its real parent. FileCount and FileBytes
// follow. CE areas are fetched with further dump jobs (at most a few per
// listing, each a run of blocks near one another); a job of them that fails
// leaves the names it would have completed as far as they were read.
// Returns the number of rows it hid.
int ShowLongNames(Program& program, int64_t dirLength);

// The length to dump for the directory at extent whose row gives size: size,
// except for a directory of Names.LengthFromSelf, whose first block is
// dumped to read the data length of its record of itself (one block when
// that is no record of itself).
int64_t DirectoryLengthToDump(Program& program, uint32_t extent, int64_t size);

// The Shift-JIS forms of names, as the rows show them.
// A Rock Ridge name: UTF-8 through the encoding, bytes that are no UTF-8 as
// they stand.
Bytes ShownRockRidgeName(TextEncoding& encoding, std::string_view name);
// A Joliet name (UCS-2 big-endian, surrogate pairs joined, any other
// surrogate and a last odd byte as U+FFFD) without a version suffix.
Bytes ShownJolietName(TextEncoding& encoding, std::string_view ucs2);
// An identifier of the primary tree: through the encoding when it is UTF-8
// with a character beyond ASCII, else as it stands.
Bytes ShownIdentifier(TextEncoding& encoding, std::string_view identifier);

}  // namespace orblis
