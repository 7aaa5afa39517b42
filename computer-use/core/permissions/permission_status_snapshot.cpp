#include "core/permissions/permission_status_snapshot.hpp"

#include <thread>

namespace orvane {

std::string PermissionStatusSnapshot::reportText() const
{
    auto word = [](bool granted) { return granted ? "\"granted\"" : "\"not-granted\""; };
    return std::string("{\"accessibility\":") + word(accessibilityGranted) + ",\"screenshots\":" + word(screenshotsGranted) + "}";
}

namespace PermissionStatusSnapshotProbe {

PermissionStatusSnapshot capture(const std::function<bool()>& accessibilityProbe, const std::function<bool()>& screenshotsProbe)
{
    PermissionStatusSnapshot snapshot;
    // Each half writes its own field; the joins order both writes before the read.
    std::thread accessibility([&] { snapshot.accessibilityGranted = accessibilityProbe(); });
    snapshot.screenshotsGranted = screenshotsProbe();
    accessibility.join();
    return snapshot;
}

} // namespace PermissionStatusSnapshotProbe

PermissionStatusRefreshCoordinator::PermissionStatusRefreshCoordinator(Executor workerQueue, Executor callbackQueue,
    std::function<PermissionStatusSnapshot()> probe, std::function<void(PermissionStatusSnapshot)> handler)
    : workerQueue_(std::move(workerQueue)), callbackQueue_(std::move(callbackQueue)), probe_(std::move(probe)), handler_(std::move(handler))
{
}

void PermissionStatusRefreshCoordinator::refresh()
{
    {
        std::lock_guard lock(stateLock_);
        if (refreshInFlight_)
            return;
        refreshInFlight_ = true;
    }
    workerQueue_([this] {
        auto snapshot = probe_();
        callbackQueue_([this, snapshot] {
            {
                std::lock_guard lock(stateLock_);
                refreshInFlight_ = false;
            }
            handler_(snapshot);
        });
    });
}

} // namespace orvane
