#include <ctime>

#include "platform.h"

namespace resweld::platform {

std::optional<calendar_time> split_utc(std::int64_t stamp) {
    std::time_t t = static_cast<std::time_t>(stamp);
    if (static_cast<std::int64_t>(t) != stamp) return std::nullopt;
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr) return std::nullopt;
    return calendar_time{static_cast<std::int64_t>(tm.tm_year) + 1900, tm.tm_mon + 1,
                         tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace resweld::platform
