#pragma once

// The recording time of a directory record as a time of the system: the seven
// bytes from byte 18 of the record, years since 1900, month, day, hour,
// minute, second, and the offset from Greenwich Mean Time in intervals of 15
// minutes (a signed byte, -48 to +56 for the zones in use, -12:00 to
// +14:00), the time being the local time of that offset.

#include <time.h>

#include <cstdint>
#include <optional>

namespace kelvar {

inline constexpr int RecordingTimeBytes = 7;

// The moment the seven bytes name, in seconds since 1970 UTC. Nothing when they
// are no valid time: a month of 0 or past 12, a day past its month, an hour
// past 23, a minute or second past 59 (an unset stamp is all zeros). An offset
// outside -48 to +56 is that of no time zone: the time is then taken as UTC.
std::optional<timespec> RecordingTime(const uint8_t stamp[RecordingTimeBytes]);

}  // namespace kelvar
