#pragma once
// Records every method call sent on the accessibility bus of the session this process uses, as a
// monitor of that bus (org.freedesktop.DBus.Monitoring.BecomeMonitor), so that a test can tell
// what was asked of an application. A monitor may send nothing once it is one: a filter on GDBus's
// worker thread takes every message before GDBus could answer it, and records the calls under a
// lock of its own.

#include "linux/runtime/glib_handles.hpp"

#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::testing {

class AccessibilityBusMonitor {
public:
    static constexpr int becomeMonitorTimeoutMilliseconds = 2000;

    struct Call {
        std::string destination;
        std::string path;
        std::string interface;
        std::string member;
    };

    // Starts monitoring; check started().
    AccessibilityBusMonitor();
    ~AccessibilityBusMonitor();
    AccessibilityBusMonitor(const AccessibilityBusMonitor&) = delete;
    AccessibilityBusMonitor& operator=(const AccessibilityBusMonitor&) = delete;

    bool started() const { return filterId_ != 0; }
    std::vector<Call> calls() const;

private:
    struct Record {
        mutable std::mutex lock;
        std::vector<Call> calls;
    };

    OwnedObject<GDBusConnection> connection_;
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
    guint filterId_ = 0;
};

} // namespace orvane::testing
