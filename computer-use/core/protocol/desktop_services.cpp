#include "core/protocol/desktop_services.hpp"

#include <cmath>

namespace orvane {

void DesktopServices::sleepSeconds(double seconds) const
{
    if (seconds > 0)
        clock->sleep(std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000))));
}

void DesktopServices::sleepMilliseconds(int milliseconds) const
{
    if (milliseconds > 0)
        clock->sleep(std::chrono::milliseconds(milliseconds));
}

} // namespace orvane
