#pragma once

// format/: what both programs read and write of the disc and of each other,
// in plain C++ without a call to the operating system, so that orblis and
// kelvar decode a disc alike and speak one form to each other.
//
//   RecordFields.h  the fields of a directory record and of a volume descriptor
//   SystemUse.h     the System Use Sharing Protocol and its Rock Ridge entries
//   Joliet.h        the names of a Joliet tree
//   Zisofs.h        the header of a zisofs file
//   XaAttributes.h  the XA attributes of a record's system use area
//   Utf8.h          UTF-8: decoding, checking, writing
//   Escaping.h      outside text made safe for a terminal
//   JobLine.h       the job-line form orblis writes and kelvar reads
//   ProgressReport.h the progress report form kelvar writes and orblis reads
//   Text.h          small text helpers (ASCII letter case)
