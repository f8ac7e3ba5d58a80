#include "reader/disc/RecordingTime.h"

namespace kelvar {
namespace {

// The offsets of the time zones in use, -12:00 (Baker Island) to +14:00
// (Kiribati's Line Islands); Chatham's +13:45 is 55.
constexpr int MinOffset = -48;
constexpr int MaxOffset = 56;
constexpr int64_t SecondsPerOffset = 15 * 60;

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int64_t year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar.
int64_t DaysSinceEpoch(int64_t year, int month, int day) {
    // Counted in years that begin in March, so that the leap day comes last.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = year / 400;  // years from 1900 on: never negative
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

std::optional<timespec> RecordingTime(const uint8_t stamp[RecordingTimeBytes]) {
    const int64_t year = 1900 + stamp[0];
    const int month = stamp[1], day = stamp[2], hour = stamp[3], minute = stamp[4],
              second = stamp[5];
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }
    const int offset = static_cast<int8_t>(stamp[6]);
    const int64_t local =
        DaysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    const int64_t utc =
        offset >= MinOffset && offset <= MaxOffset ? local - offset * SecondsPerOffset : local;
    return timespec{static_cast<time_t>(utc), 0};
}

}  // namespace kelvar
