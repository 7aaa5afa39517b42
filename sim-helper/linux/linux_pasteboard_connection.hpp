#pragma once
// The pasteboard sync between the host display's CLIPBOARD and a device display's: a copy on
// the device reaches the host by itself (when the delegate allows it), and `push` sends the
// host's current text to the device. Our own ownership changes are never taken for copies, so
// nothing travels back and forth.
//
// Thread rules: device copies are applied on the device clipboard's thread; `push` runs on the
// caller's thread. Both wait on the other clipboard's thread within its request bound.

#include <memory>

#include "linux/x_clipboard.hpp"
#include "runtime/device_runtime.hpp"

namespace orvane::simhelper {

class LinuxPasteboardConnection final : public PasteboardConnection {
public:
    LinuxPasteboardConnection(std::shared_ptr<XClipboard> host, std::shared_ptr<XClipboard> device,
        std::shared_ptr<PasteboardSyncDelegate> delegate)
        : host_(std::move(host)), device_(std::move(device)), delegate_(std::move(delegate))
    {
    }
    ~LinuxPasteboardConnection() override { disableRemoteAutosync(); }

    void enableRemoteAutosync() override;
    void disableRemoteAutosync() override { device_->setExternalChangeHandler(nullptr); }
    void push() override;

private:
    std::shared_ptr<XClipboard> host_;
    std::shared_ptr<XClipboard> device_;
    std::shared_ptr<PasteboardSyncDelegate> delegate_;
};

} // namespace orvane::simhelper
