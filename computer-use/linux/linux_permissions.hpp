#pragma once
// Permissions on Linux. Accessibility is "trusted" when the AT-SPI registry answers on the
// accessibility bus; screen capture when the X display can be opened and read. Every
// D-Bus call is bounded by dbusCallTimeoutMilliseconds.

#include "platform/permissions.hpp"

namespace orvane {

class LinuxPermissions final : public Permissions {
public:
    static constexpr int dbusCallTimeoutMilliseconds = 1000;

    bool accessibilityTrusted() override;
    bool screenCaptureTrusted() override;
    void openSettingsPage(const std::string& url) override;
};

} // namespace orvane
