#include "linux/x11/x11_screen_capture.hpp"

#include "linux/x11/x11_displays.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace orvane {

namespace {

constexpr const char* compositeEngine = "x11-composite";
constexpr const char* rootEngine = "x11-root";

struct ImageDestroy {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using OwnedImage = std::unique_ptr<XImage, ImageDestroy>;

} // namespace

// One shared-memory segment attached to the server, kept from capture to capture and replaced
// only by a larger one: making, attaching and first touching a new segment of a window's size
// cost more than reading the window, on both sides. Detached when it goes; used and destroyed
// only within the connection's lock.
class X11SharedSegment {
public:
    static std::unique_ptr<X11SharedSegment> create(Display* display, std::size_t size)
    {
        auto shared = std::unique_ptr<X11SharedSegment>(new X11SharedSegment(display, size));
        shared->segment_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (shared->segment_.shmid < 0)
            return nullptr;
        void* address = shmat(shared->segment_.shmid, nullptr, 0);
        // Removed now: the segment disappears once both sides have detached.
        shmctl(shared->segment_.shmid, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1))
            return nullptr;
        shared->segment_.shmaddr = static_cast<char*>(address);
        shared->segment_.readOnly = False;
        if (!XShmAttach(display, &shared->segment_))
            return nullptr;
        shared->attached_ = true;
        return shared;
    }

    ~X11SharedSegment()
    {
        if (attached_) {
            XShmDetach(display_, &segment_);
            XSync(display_, False);
        }
        if (segment_.shmaddr)
            shmdt(segment_.shmaddr);
    }

    std::size_t size() const { return size_; }
    XShmSegmentInfo* info() { return &segment_; }
    void forgetServer() { attached_ = false; }

private:
    X11SharedSegment(Display* display, std::size_t size) : display_(display), size_(size) {}

    Display* display_;
    std::size_t size_;
    XShmSegmentInfo segment_{};
    bool attached_ = false;
};

namespace {

// An image header over the shared segment; the pixels stay the segment's.
struct SharedImageDestroy {
    void operator()(XImage* image) const
    {
        image->data = nullptr;
        XDestroyImage(image);
    }
};
using SharedImage = std::unique_ptr<XImage, SharedImageDestroy>;

// 32-bit pixels with 8-bit red, green and blue in the usual places; alpha forced opaque.
// Images of pixmaps can come without colour masks (Xlib leaves them 0); at depth 24 or 32
// they hold the screen's usual layout.
std::optional<PixelImage> pixelsOf(const XImage& image)
{
    const bool usualMasks = image.red_mask == 0xFF0000 && image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
    const bool noMasks = image.red_mask == 0 && image.green_mask == 0 && image.blue_mask == 0 && image.depth >= 24;
    if (image.bits_per_pixel != 32 || !(usualMasks || noMasks) || image.byte_order != LSBFirst)
        return std::nullopt;
    PixelImage pixels{image.width, image.height, {}};
    pixels.bgra.resize(pixels.byteCount());
    // Copied and made opaque in one pass over whole pixels.
    constexpr std::uint32_t opaque = 0xFF000000;
    for (int y = 0; y < image.height; ++y) {
        const auto* source = image.data + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.bytes_per_line);
        auto* target = pixels.bgra.data() + static_cast<std::size_t>(y) * pixels.stride();
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, source + static_cast<std::size_t>(x) * 4, sizeof pixel);
            pixel |= opaque;
            std::memcpy(target + static_cast<std::size_t>(x) * 4, &pixel, sizeof pixel);
        }
    }
    return pixels;
}

// Reads an area of a drawable; through the kept shared-memory segment when `segment` is given
// (made or replaced by a larger one as needed), else with XGetImage.
std::optional<PixelImage> grab(Display* display, Drawable drawable, Visual* visual, int depth, int x, int y, int width, int height,
    std::unique_ptr<X11SharedSegment>* segment, X11Connection::ErrorTrap& trap)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    trap.reset();
    if (segment) {
        XShmSegmentInfo unused{};
        SharedImage image(XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
            *segment ? (*segment)->info() : &unused, static_cast<unsigned>(width), static_cast<unsigned>(height)));
        if (image) {
            const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
            if (!*segment || (*segment)->size() < size) {
                segment->reset();
                *segment = X11SharedSegment::create(display, size);
            }
            if (*segment) {
                image->obdata = reinterpret_cast<char*>((*segment)->info());
                image->data = (*segment)->info()->shmaddr;
                if (XShmGetImage(display, drawable, image.get(), x, y, AllPlanes) && trap.syncedWithoutErrors())
                    return pixelsOf(*image);
                return std::nullopt;
            }
        }
    }
    OwnedImage image(XGetImage(display, drawable, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap));
    if (!image || !trap.syncedWithoutErrors())
        return std::nullopt;
    return pixelsOf(*image);
}

// The child of the root that holds the window (its frame under a window manager).
std::optional<Window> topLevelOf(Display* display, Window root, Window window)
{
    for (int depth = 0; depth < 64; ++depth) {
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            return std::nullopt;
        if (children)
            XFree(children);
        if (parent == root)
            return window;
        if (parent == None)
            return std::nullopt;
        window = parent;
    }
    return std::nullopt;
}

std::optional<Rect> rootRectOf(Display* display, Window root, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return std::nullopt;
    const double border = attributes.border_width;
    return Rect{{x - border, y - border}, {attributes.width + 2 * border, attributes.height + 2 * border}};
}

void paintBlack(PixelImage& image, const Rect& area)
{
    const int left = std::clamp(static_cast<int>(area.minX()), 0, image.width);
    const int right = std::clamp(static_cast<int>(std::ceil(area.maxX())), 0, image.width);
    const int top = std::clamp(static_cast<int>(area.minY()), 0, image.height);
    const int bottom = std::clamp(static_cast<int>(std::ceil(area.maxY())), 0, image.height);
    for (int y = top; y < bottom; ++y) {
        auto* row = image.bgra.data() + static_cast<std::size_t>(y) * image.stride();
        for (int x = left; x < right; ++x) {
            auto* pixel = row + static_cast<std::size_t>(x) * 4;
            pixel[0] = pixel[1] = pixel[2] = 0;
            pixel[3] = 255;
        }
    }
}

CapturedImage captured(PixelImage pixels, const char* engine)
{
    return CapturedImage{std::make_shared<const PixelImage>(std::move(pixels)), engine};
}

std::optional<Rect> intersection(const Rect& first, const Rect& second)
{
    const double left = std::max(first.minX(), second.minX());
    const double top = std::max(first.minY(), second.minY());
    const double right = std::min(first.maxX(), second.maxX());
    const double bottom = std::min(first.maxY(), second.maxY());
    if (!(right > left) || !(bottom > top))
        return std::nullopt;
    return Rect{{left, top}, {right - left, bottom - top}};
}

// Copies `source` into `target` with its top-left corner at (left, top); it lies inside.
void copyInto(PixelImage& target, const PixelImage& source, int left, int top)
{
    for (int y = 0; y < source.height; ++y) {
        std::memcpy(target.bgra.data() + static_cast<std::size_t>(top + y) * target.stride() + static_cast<std::size_t>(left) * 4,
            source.bgra.data() + static_cast<std::size_t>(y) * source.stride(), source.stride());
    }
}

// Redraws `area` of the image (root coordinates; the image's top-left corner is at `imageOrigin`)
// as the root would show it without the window `leftOut`: the other mapped children of the root,
// bottom to top, each read out of its own pixmap (the redirection keeps one per window); what
// none of them covers is black. Windows are copied opaque and as rectangles.
void redrawWithout(Display* display, Window root, Window leftOut, const Rect& area, PixelImage& pixels, Point imageOrigin,
    std::unique_ptr<X11SharedSegment>* segment, X11Connection::ErrorTrap& trap)
{
    paintBlack(pixels, area.relativeTo(imageOrigin));
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return;
    const std::vector<Window> stacking(children, children + count);
    if (children)
        XFree(children);
    const int screen = DefaultScreen(display);
    for (const Window child : stacking) {
        XWindowAttributes attributes;
        if (child == leftOut || !XGetWindowAttributes(display, child, &attributes) || attributes.map_state != IsViewable
            || attributes.c_class != InputOutput)
            continue;
        const double border = attributes.border_width;
        const Rect outer{{static_cast<double>(attributes.x), static_cast<double>(attributes.y)},
            {attributes.width + 2 * border, attributes.height + 2 * border}};
        const auto covered = intersection(outer, area);
        if (!covered)
            continue;
        trap.reset();
        const Pixmap pixmap = XCompositeNameWindowPixmap(display, child);
        if (!trap.syncedWithoutErrors())
            continue;
        Visual* visual = attributes.depth == DefaultDepth(display, screen) ? DefaultVisual(display, screen) : attributes.visual;
        const auto part = grab(display, pixmap, visual, attributes.depth, static_cast<int>(covered->minX() - outer.minX()),
            static_cast<int>(covered->minY() - outer.minY()), static_cast<int>(covered->size.width), static_cast<int>(covered->size.height),
            segment, trap);
        XFreePixmap(display, pixmap);
        if (part)
            copyInto(pixels, *part, static_cast<int>(covered->minX() - imageOrigin.x), static_cast<int>(covered->minY() - imageOrigin.y));
    }
}

} // namespace

std::optional<PixelImage> X11ScreenCapture::readRoot(Display* display, X11Connection::ErrorTrap& trap, const Rect& area)
{
    const Window root = connection_.root();
    const int screen = DefaultScreen(display);
    const Window leftOut = leftOut_.load();
    if (leftOut != None)
        XGrabServer(display);
    auto pixels = grab(display, root, DefaultVisual(display, screen), DefaultDepth(display, screen), static_cast<int>(area.minX()),
        static_cast<int>(area.minY()), static_cast<int>(area.size.width), static_cast<int>(area.size.height), sharedSegment(), trap);
    if (pixels && leftOut != None) {
        trap.reset();
        const auto shown = rootRectOf(display, root, leftOut);
        const auto covered = trap.syncedWithoutErrors() && shown ? intersection(*shown, area) : std::nullopt;
        if (covered && redirected_)
            redrawWithout(display, root, leftOut, *covered, *pixels, area.origin, sharedSegment(), trap);
        else if (covered)
            paintBlack(*pixels, covered->relativeTo(area.origin));
    }
    if (leftOut != None) {
        XUngrabServer(display);
        XFlush(display);
    }
    return pixels;
}

std::unique_ptr<X11SharedSegment>* X11ScreenCapture::sharedSegment()
{
    return connection_.hasSharedMemory() ? &segment_ : nullptr;
}

X11ScreenCapture::~X11ScreenCapture()
{
    if (!segment_)
        return;
    // A lost server cannot be asked to detach; the segment is already marked for removal.
    if (connection_.lost())
        segment_->forgetServer();
    connection_.use([&](Display*, X11Connection::ErrorTrap&) { segment_.reset(); });
}

X11ScreenCapture::X11ScreenCapture(X11Connection& connection) : connection_(connection)
{
    if (!connection_.hasComposite())
        return;
    redirected_ = connection_.use([&](Display* display, X11Connection::ErrorTrap& trap) {
        XCompositeRedirectSubwindows(display, connection_.root(), CompositeRedirectAutomatic);
        return trap.syncedWithoutErrors();
    });
}

std::optional<CapturedImage> X11ScreenCapture::captureWindow(std::uint32_t windowId, const Rect&, int, int, std::stop_token stop)
{
    return connection_.use([&](Display* display, X11Connection::ErrorTrap& trap) -> std::optional<CapturedImage> {
        if (stop.stop_requested())
            return std::nullopt;
        const Window root = connection_.root();
        const Window window = windowId;
        XWindowAttributes client;
        if (!XGetWindowAttributes(display, window, &client) || client.map_state != IsViewable || !trap.syncedWithoutErrors())
            return std::nullopt;
        if (redirected_) {
            const auto topLevel = topLevelOf(display, root, window);
            XWindowAttributes frame;
            int offsetX = 0, offsetY = 0;
            Window child = None;
            if (topLevel && XGetWindowAttributes(display, *topLevel, &frame)
                && XTranslateCoordinates(display, window, *topLevel, 0, 0, &offsetX, &offsetY, &child)) {
                trap.reset();
                const Pixmap pixmap = XCompositeNameWindowPixmap(display, *topLevel);
                if (trap.syncedWithoutErrors()) {
                    // The pixmap includes the frame's border.
                    // A frame of the screen's depth is read with the screen's visual: some window
                    // managers' frame visuals carry no colour masks.
                    const int screen = DefaultScreen(display);
                    Visual* visual = frame.depth == DefaultDepth(display, screen) ? DefaultVisual(display, screen) : frame.visual;
                    auto pixels = grab(display, pixmap, visual, frame.depth, offsetX + frame.border_width, offsetY + frame.border_width,
                        client.width, client.height, sharedSegment(), trap);
                    XFreePixmap(display, pixmap);
                    if (pixels)
                        return captured(std::move(*pixels), compositeEngine);
                }
            }
        }
        const auto area = rootRectOf(display, root, window);
        if (!area)
            return std::nullopt;
        const int screen = DefaultScreen(display);
        const int left = std::max(0, static_cast<int>(area->minX() + client.border_width));
        const int top = std::max(0, static_cast<int>(area->minY() + client.border_width));
        const int right = std::min(DisplayWidth(display, screen), static_cast<int>(area->minX()) + client.border_width + client.width);
        const int bottom = std::min(DisplayHeight(display, screen), static_cast<int>(area->minY()) + client.border_width + client.height);
        if (right <= left || bottom <= top)
            return std::nullopt;
        auto pixels = readRoot(display, trap,
            Rect{{static_cast<double>(left), static_cast<double>(top)},
                {static_cast<double>(right - left), static_cast<double>(bottom - top)}});
        if (!pixels)
            return std::nullopt;
        return captured(std::move(*pixels), rootEngine);
    });
}

std::optional<CapturedImage> X11ScreenCapture::captureMainDisplay(const std::vector<std::uint32_t>& excludedWindows, std::stop_token stop)
{
    return connection_.use([&](Display* display, X11Connection::ErrorTrap& trap) -> std::optional<CapturedImage> {
        if (stop.stop_requested())
            return std::nullopt;
        const Window root = connection_.root();
        const auto bounds = X11Displays::mainDisplayBounds(display, connection_);
        auto pixels = readRoot(display, trap, bounds);
        if (!pixels)
            return std::nullopt;
        for (const auto number : excludedWindows) {
            trap.reset();
            const auto topLevel = topLevelOf(display, root, number);
            const auto area = topLevel ? rootRectOf(display, root, *topLevel) : std::nullopt;
            if (!trap.syncedWithoutErrors() || !area)
                continue;
            paintBlack(*pixels, area->relativeTo(bounds.origin));
        }
        return captured(std::move(*pixels), rootEngine);
    });
}

} // namespace orvane
