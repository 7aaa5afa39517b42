#pragma once
// Permissions on Linux. Accessibility is "trusted" when the AT-SPI registry answers on the
// accessibility bus; screen capture when the X display can be opened and read (on a connection
// of its own, without touching the process-wide X error handler, so it may run beside other
// threads' X calls). Every D-Bus call is bounded by dbusCallTimeoutMilliseconds. The
// accessibility bus connection of the last successful check is kept for the next one.

#include "linux/runtime/glib_handles.hpp"
#include "platform/permissions.hpp"

#include <gio/gio.h>

#include <mutex>

namespace orvane {

class LinuxPermissions final : public Permissions {
public:
    static constexpr int dbusCallTimeoutMilliseconds = 1000;

    bool accessibilityTrusted() override;
    bool screenCaptureTrusted() override;
    void openSettingsPage(const std::string& url) override;

private:
    std::mutex lock_;
    OwnedObject<GDBusConnection> accessibilityBus_;
};

} // namespace orvane
