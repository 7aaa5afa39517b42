#include "core/permissions/permission_trust_settling.hpp"

#include <algorithm>

namespace orvane::PermissionTrustSettling {

Outcome settle(int timeoutMs, int intervalMs, const std::function<void(int)>& sleepMs, const std::function<bool()>& probe)
{
    Outcome outcome{false, 1, 0};
    for (;;) {
        if (probe()) {
            outcome.settled = true;
            return outcome;
        }
        if (outcome.waitedMs >= timeoutMs)
            return outcome;
        const int step = std::min(timeoutMs - outcome.waitedMs, intervalMs);
        sleepMs(step);
        outcome.waitedMs += step;
        ++outcome.attempts;
    }
}

} // namespace orvane::PermissionTrustSettling
