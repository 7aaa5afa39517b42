#include "linux/linux_device.hpp"

#include <chrono>
#include <condition_variable>
#include <thread>

#include "linux/linux_hid_client.hpp"
#include "linux/linux_pasteboard_connection.hpp"

namespace orvane::simhelper {

std::shared_ptr<DisplayDescriptor> LinuxDevice::resolveDisplayDescriptor()
{
    std::lock_guard guard(lock_);
    if (!display_ || display_->broken())
        display_ = LinuxDisplay::open(name_);
    return display_;
}

HidClientResult LinuxDevice::openHidClient()
{
    auto connection = XDisplayConnection::open(name_);
    if (!connection)
        return {nullptr, "Cannot open X display " + name_};
    if (!connection->hasExtension("XTEST"))
        return {nullptr, "XTEST extension unavailable on display " + name_};
    return {std::make_shared<LinuxHidClient>(std::move(connection)), std::nullopt};
}

std::optional<std::string> LinuxDevice::queryOrientation()
{
    // The query talks to the display on a thread of its own, so that a display that hangs
    // cannot hold "attach" past the bound; a late answer is dropped.
    struct Query {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<std::string> output;
    };
    auto query = std::make_shared<Query>();
    std::thread([query, name = name_] {
        std::optional<std::string> output;
        if (auto connection = XDisplayConnection::open(name); connection && connection->hasExtension("RANDR"))
            output = std::to_string(DeviceOrientation::backboardValueForAngle(LinuxDisplay::rotationAngle(connection->get(),
                connection->root())));
        std::lock_guard guard(query->mutex);
        query->finished = true;
        query->output = std::move(output);
        query->done.notify_all();
    }).detach();
    std::unique_lock lock(query->mutex);
    if (!query->done.wait_for(lock, std::chrono::milliseconds(orientationQueryTimeoutMs), [&] { return query->finished; }))
        return std::nullopt;
    return query->output;
}

std::shared_ptr<XClipboard> LinuxDevice::clipboard()
{
    std::lock_guard guard(lock_);
    if (!clipboard_)
        clipboard_ = XClipboard::open(name_);
    return clipboard_;
}

std::optional<std::string> LinuxDevice::writePasteboard(const std::string& text)
{
    auto device = clipboard();
    if (!device)
        return "CLIPBOARD unavailable on display " + name_;
    return device->setText(text);
}

PasteboardConnectResult LinuxDevice::connectPasteboard(std::shared_ptr<PasteboardSyncDelegate> delegate)
{
    auto host = hostClipboard_ ? hostClipboard_() : nullptr;
    if (!host)
        return {nullptr, "Host CLIPBOARD unavailable"};
    auto device = clipboard();
    if (!device)
        return {nullptr, "CLIPBOARD unavailable on display " + name_};
    // One display cannot be synchronised with itself: each copy would bounce back forever.
    if (device->displayName() == host->displayName())
        return {nullptr, "The device display is the host display"};
    return {std::make_unique<LinuxPasteboardConnection>(std::move(host), std::move(device), std::move(delegate)), std::nullopt};
}

} // namespace orvane::simhelper
