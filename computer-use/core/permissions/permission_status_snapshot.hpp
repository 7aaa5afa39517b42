#pragma once
// The combined state of the two permissions the provider needs, the probe that checks both
// at once, the one-line report, and the coordinator that refreshes it without piling up
// concurrent checks.

#include <functional>
#include <mutex>
#include <string>

namespace orvane {

struct PermissionStatusSnapshot {
    bool accessibilityGranted = false;
    bool screenshotsGranted = false;
    bool operator==(const PermissionStatusSnapshot&) const = default;

    // {"accessibility":"granted|not-granted","screenshots":"granted|not-granted"}, no spaces.
    std::string reportText() const;
};

namespace PermissionStatusSnapshotProbe {

// Runs both probes concurrently and waits for both.
PermissionStatusSnapshot capture(const std::function<bool()>& accessibilityProbe, const std::function<bool()>& screenshotsProbe);

} // namespace PermissionStatusSnapshotProbe

// Runs the probe on a worker and hands its result to the handler on the callback executor.
// A refresh requested while one is in flight is dropped, not queued.
class PermissionStatusRefreshCoordinator {
public:
    using Executor = std::function<void(std::function<void()>)>;

    PermissionStatusRefreshCoordinator(Executor workerQueue, Executor callbackQueue, std::function<PermissionStatusSnapshot()> probe,
        std::function<void(PermissionStatusSnapshot)> handler);

    void refresh();

private:
    Executor workerQueue_;
    Executor callbackQueue_;
    std::function<PermissionStatusSnapshot()> probe_;
    std::function<void(PermissionStatusSnapshot)> handler_;
    std::mutex stateLock_;
    bool refreshInFlight_ = false;
};

} // namespace orvane
