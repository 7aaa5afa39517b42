#pragma once
// A freshly granted permission can take a moment to take effect, so a check is repeated
// at an interval until it succeeds or its time budget is spent.

#include <functional>

namespace orvane::PermissionTrustSettling {

inline constexpr int defaultTimeoutMs = 1500;
inline constexpr int defaultIntervalMs = 100;
inline constexpr int accessibilityTimeoutMs = 1500;
inline constexpr int screenCaptureTimeoutMs = 2000;

struct Outcome {
    bool settled = false;
    int attempts = 0;
    int waitedMs = 0;
    bool operator==(const Outcome&) const = default;
};

// timeoutMs >= 0 and intervalMs >= 1.
Outcome settle(int timeoutMs, int intervalMs, const std::function<void(int)>& sleepMs, const std::function<bool()>& probe);

} // namespace orvane::PermissionTrustSettling
