#include <ctime>

#include "platform.h"

namespace resweld::platform {

// The run time's calendar covers 1970 to the year 3000 (a few hours into
// 3001); _gmtime64_s refuses stamps outside it.
std::optional<calendar_time> split_utc(std::int64_t stamp) {
    __time64_t t = stamp;
    std::tm tm{};
    if (_gmtime64_s(&tm, &t) != 0) return std::nullopt;
    return calendar_time{static_cast<std::int64_t>(tm.tm_year) + 1900, tm.tm_mon + 1,
                         tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace resweld::platform
