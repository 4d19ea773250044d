// The local date and time at which a vehicle is stored, and what is derived from it.
#pragma once

#include <functional>
#include <string>

namespace kortabase {

struct LocalTime {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;  // 0..23
    int minute = 0;
    int second = 0;
    int weekday = 5; // 1 Sunday .. 7 Saturday
};

using Clock = std::function<LocalTime()>;

LocalTime LocalNow();

// Shift 1 runs from 05:00 to 16:59, shift 2 from 17:00 to 04:59.
inline int ShiftOfHour(int hour) {
    return hour >= 5 && hour <= 16 ? 1 : 2;
}

// 'YYYY-MM-DD HH:MM:SS', the form stored in DateScanned.
std::string StoredDateTime(const LocalTime& t);

// The current local date and time as the user's locale writes them (short date, then time).
std::string LocalDateTimeText();

} // namespace kortabase
