#pragma once
// Permissions for tests: each check answers from a callback (which may turn true after a
// while), and opened settings pages are recorded.

#include "platform/permissions.hpp"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace orvane {

class ScriptedPermissions final : public Permissions {
public:
    std::function<bool()> accessibility = [] { return true; };
    std::function<bool()> screenCapture = [] { return true; };

    bool accessibilityTrusted() override
    {
        ++accessibilityChecks;
        return accessibility();
    }
    bool screenCaptureTrusted() override
    {
        ++screenCaptureChecks;
        return screenCapture();
    }
    void openSettingsPage(const std::string& url) override
    {
        std::lock_guard lock(openedLock_);
        openedPages_.push_back(url);
    }
    std::vector<std::string> openedPages() const
    {
        std::lock_guard lock(openedLock_);
        return openedPages_;
    }

    std::atomic<int> accessibilityChecks{0};
    std::atomic<int> screenCaptureChecks{0};

private:
    mutable std::mutex openedLock_;
    std::vector<std::string> openedPages_;
};

} // namespace orvane
