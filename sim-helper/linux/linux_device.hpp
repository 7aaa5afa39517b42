#pragma once
// A device on Linux: a local X display, found by its display name (the UDID, ":N"). It hands
// out the display (cached while it lives), XTest HID clients, and answers the orientation
// query from the display's XRandR rotation. Its pasteboard is the display's CLIPBOARD.
//
// Thread rules: every method may be called from any thread; the cached display is guarded.

#include <functional>
#include <mutex>

#include "linux/linux_display.hpp"
#include "linux/x_clipboard.hpp"
#include "runtime/device_runtime.hpp"

namespace orvane::simhelper {

class LinuxDevice final : public Device {
public:
    // `hostClipboard` gives the host display's CLIPBOARD, or nothing when there is none.
    LinuxDevice(std::string displayName, std::function<std::shared_ptr<XClipboard>()> hostClipboard)
        : name_(std::move(displayName)), hostClipboard_(std::move(hostClipboard))
    {
    }

    std::string udid() const override { return name_; }
    std::shared_ptr<DisplayDescriptor> resolveDisplayDescriptor() override;
    HidClientResult openHidClient() override;
    std::optional<std::string> queryOrientation() override;
    std::optional<std::string> accessibilityTranslationToken() override { return std::nullopt; }
    std::shared_ptr<AccessibilityElement> accessibilityElement() override { return nullptr; }
    std::optional<std::string> writePasteboard(const std::string& text) override;
    PasteboardConnectResult connectPasteboard(std::shared_ptr<PasteboardSyncDelegate> delegate) override;

private:
    std::shared_ptr<XClipboard> clipboard();

    const std::string name_;
    std::function<std::shared_ptr<XClipboard>()> hostClipboard_;
    std::mutex lock_;
    std::shared_ptr<LinuxDisplay> display_;
    std::shared_ptr<XClipboard> clipboard_;
};

} // namespace orvane::simhelper
