#pragma once
// Screen capture on X11. At start it asks the server to redirect every top-level window
// (XComposite, automatic redirection: the server keeps drawing the screen as before), so that
// each window's content lives in a pixmap of its own, even where other windows cover it. A
// window capture names the pixmap of the window's top-level frame and reads the client area
// out of it with XShm (XGetImage without shared memory); engine "x11-composite". Without
// Composite, or when the pixmap cannot be read, it reads the window's area of the root instead
// (covered parts then show what covers them); engine "x11-root". The main-display capture
// reads the root and paints the frames of the excluded windows black; engine "x11-root".
// A window left out of captures (the provider's own cursor overlay) is different: every read
// of the root redraws its area from the windows beneath it, read out of their own pixmaps, so
// the image shows what the screen would show without it. The server is grabbed from the check
// of that window to the end of the read, so it cannot move or appear in between.
// Captured pixels are the X server's (scale 1): a requested size that differs is not applied.
//
// Thread rules: every request runs under the shared X11Connection's lock, so a capture waits
// for window-list reads and the other way round; each capture checks its stop token before
// it reads. One shared-memory segment, as large as the largest read so far, is kept from
// capture to capture (a 1280 x 800 window takes 4 MB) and detached when the capture goes.

#include "platform/screen_capture.hpp"
#include "linux/x11/x11_connection.hpp"

#include <atomic>
#include <memory>

namespace orvane {

class X11SharedSegment;

class X11ScreenCapture final : public ScreenCapture {
public:
    explicit X11ScreenCapture(X11Connection& connection);
    ~X11ScreenCapture() override;
    X11ScreenCapture(const X11ScreenCapture&) = delete;
    X11ScreenCapture& operator=(const X11ScreenCapture&) = delete;

    std::optional<CapturedImage> captureWindow(std::uint32_t windowId, const Rect& bounds, int pixelWidth, int pixelHeight,
        std::stop_token stop) override;
    std::optional<CapturedImage> captureMainDisplay(const std::vector<std::uint32_t>& excludedWindows, std::stop_token stop) override;

    // The window root reads leave out from now on (set before captures start; one at a time).
    void leaveOut(std::uint32_t windowId) { leftOut_.store(windowId); }

private:
    X11Connection& connection_;
    std::optional<PixelImage> readRoot(Display* display, X11Connection::ErrorTrap& trap, const Rect& area);
    // The kept segment's slot, or null when the server has no shared memory (reads then use
    // XGetImage). Only within the connection's lock.
    std::unique_ptr<X11SharedSegment>* sharedSegment();

    bool redirected_ = false;
    std::atomic<std::uint32_t> leftOut_{0};
    std::unique_ptr<X11SharedSegment> segment_;
};

} // namespace orvane
