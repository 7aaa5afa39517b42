#include "linux/linux_pasteboard_connection.hpp"

namespace orvane::simhelper {

void LinuxPasteboardConnection::enableRemoteAutosync()
{
    std::weak_ptr<XClipboard> host = host_;
    XClipboard* device = device_.get();
    std::weak_ptr<PasteboardSyncDelegate> delegate = delegate_;
    device_->setExternalChangeHandler([host, device, delegate] {
        auto hostClipboard = host.lock();
        auto syncDelegate = delegate.lock();
        if (!hostClipboard || !syncDelegate || !syncDelegate->shouldApplySnapshot())
            return;
        auto text = device->readTextOnClipboardThread();
        if (!text)
            return;
        if (!hostClipboard->setText(*text))
            syncDelegate->didApplySnapshot(hostClipboard->changeCount());
    });
}

void LinuxPasteboardConnection::push()
{
    if (auto text = host_->readText())
        (void)device_->setText(*text);
}

} // namespace orvane::simhelper
