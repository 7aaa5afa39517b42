#pragma once
// The two permissions the provider needs and the settings pages that grant them.
// The checks never prompt and never fail: an unknown state reads as not granted.

#include <string>

namespace orvane {

class Permissions {
public:
    virtual ~Permissions() = default;

    virtual bool accessibilityTrusted() = 0;
    virtual bool screenCaptureTrusted() = 0;
    // Opens a settings page; a page that cannot be opened does nothing.
    virtual void openSettingsPage(const std::string& url) = 0;
};

} // namespace orvane
