#include "linux/x11/x11_cursor_overlay.hpp"

#include "core/actions/agent_cursor_overlay_controller.hpp"
#include "linux/x11/x11_connection.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

namespace {

constexpr const char* overlayName = "orvane-cursor-overlay";
// Without a compositing manager, pixels fainter than this (of 255) are not shown.
constexpr std::uint32_t minimumShownAlpha = 77;

void setSource(cairo_t* cairo, const OverlayColor& color)
{
    cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
}

void drawHighlight(cairo_t* cairo, const AgentCursorOverlayScene::Frame& frame)
{
    const Rect& rect = frame.rect;
    const double radius = std::min({frame.cornerRadius, rect.size.width / 2, rect.size.height / 2});
    cairo_new_sub_path(cairo);
    cairo_arc(cairo, rect.maxX() - radius, rect.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cairo, rect.maxX() - radius, rect.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cairo, rect.minX() + radius, rect.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cairo, rect.minX() + radius, rect.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cairo);
    setSource(cairo, frame.fill);
    cairo_fill_preserve(cairo);
    setSource(cairo, frame.stroke);
    cairo_set_line_width(cairo, frame.lineWidth);
    cairo_stroke(cairo);
}

void drawBadge(cairo_t* cairo, const AgentCursorOverlayScene::Badge& badge)
{
    cairo_move_to(cairo, badge.path[0].x, badge.path[0].y);
    for (std::size_t index = 1; index < badge.path.size(); ++index)
        cairo_line_to(cairo, badge.path[index].x, badge.path[index].y);
    cairo_close_path(cairo);
    setSource(cairo, badge.fill);
    cairo_fill_preserve(cairo);
    setSource(cairo, badge.stroke);
    cairo_set_line_width(cairo, badge.lineWidth);
    cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cairo);
}

void drawRing(cairo_t* cairo, const AgentCursorOverlayScene::Ring& ring)
{
    if (!(ring.stroke.alpha > 0) || !(ring.radius > 0))
        return;
    cairo_new_sub_path(cairo);
    cairo_arc(cairo, ring.centre.x, ring.centre.y, ring.radius, 0, 2 * M_PI);
    setSource(cairo, ring.stroke);
    cairo_set_line_width(cairo, ring.lineWidth);
    cairo_stroke(cairo);
}

struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

} // namespace

// The overlay's X window and its cairo surface; all on the overlay's own connection.
class X11CursorOverlay::Window final : public AgentCursorOverlaySurface {
public:
    static std::unique_ptr<Window> create()
    {
        auto connection = X11Connection::open();
        if (!connection)
            return nullptr;
        connection->surviveServerLoss();
        auto window = std::unique_ptr<Window>(new Window(std::move(connection)));
        const bool made = window->connection_->use([&](Display* display, X11Connection::ErrorTrap& trap) {
            int eventBase = 0, errorBase = 0;
            if (!XShapeQueryExtension(display, &eventBase, &errorBase))
                return false;
            const int screen = DefaultScreen(display);
            XVisualInfo visual{};
            if (!XMatchVisualInfo(display, screen, 32, TrueColor, &visual))
                return false;
            const ::Window root = RootWindow(display, screen);
            window->colormap_ = XCreateColormap(display, root, visual.visual, AllocNone);
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            attributes.colormap = window->colormap_;
            attributes.background_pixel = 0;
            attributes.border_pixel = 0;
            attributes.event_mask = NoEventMask;
            window->window_
                = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(window->width_), static_cast<unsigned>(window->height_), 0, 32,
                    InputOutput, visual.visual, CWOverrideRedirect | CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
            // An empty input region: the pointer sees the windows beneath.
            XShapeCombineRectangles(display, window->window_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
            window->hideContent(display);
            XStoreName(display, window->window_, overlayName);
            XClassHint hint{const_cast<char*>(overlayName), const_cast<char*>(overlayName)};
            XSetClassHint(display, window->window_, &hint);
            if (!trap.syncedWithoutErrors())
                return false;
            window->surface_.reset(cairo_xlib_surface_create(display, window->window_, visual.visual, window->width_, window->height_));
            return cairo_surface_status(window->surface_.get()) == CAIRO_STATUS_SUCCESS;
        });
        if (!made)
            return nullptr;
        return window;
    }

    ~Window() override
    {
        // On a lost connection even freeing the surface would talk to the server: it is left.
        if (connection_->lost()) {
            static_cast<void>(surface_.release());
            return;
        }
        surface_.reset();
        connection_->use([&](Display* display, X11Connection::ErrorTrap&) {
            if (window_ != None)
                XDestroyWindow(display, window_);
            if (colormap_ != None)
                XFreeColormap(display, colormap_);
            XFlush(display);
        });
    }

    std::uint32_t id() const { return static_cast<std::uint32_t>(window_); }

    void present(const AgentCursorOverlayScene& scene) override
    {
        if (connection_->lost())
            return;
        // Whole pixels for the window; the fraction moves the drawing, so the badge's tip lands
        // exactly on the point.
        const int left = static_cast<int>(std::floor(scene.panelFrame.minX()));
        const int top = static_cast<int>(std::floor(scene.panelFrame.minY()));
        const int width = std::max(1, static_cast<int>(std::ceil(scene.panelFrame.maxX())) - left);
        const int height = std::max(1, static_cast<int>(std::ceil(scene.panelFrame.maxY())) - top);
        connection_->use([&](Display* display, X11Connection::ErrorTrap&) {
            if (left != left_ || top != top_ || width != width_ || height != height_) {
                // Nothing shows until the new canvas is drawn (the old shape would show it black).
                hideContent(display);
                XMoveResizeWindow(display, window_, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height));
                cairo_xlib_surface_set_size(surface_.get(), width, height);
                left_ = left;
                top_ = top;
                width_ = width;
                height_ = height;
            }
            if (!mapped_) {
                XMapWindow(display, window_);
                mapped_ = true;
            }
            XRaiseWindow(display, window_);
            draw(display, scene, Point{scene.panelFrame.minX() - left, scene.panelFrame.minY() - top});
            XFlush(display);
        });
    }

    void hide() override
    {
        if (connection_->lost() || !mapped_)
            return;
        connection_->use([&](Display* display, X11Connection::ErrorTrap&) {
            XUnmapWindow(display, window_);
            hideContent(display);
            mapped_ = false;
            XFlush(display);
        });
    }

private:
    explicit Window(std::unique_ptr<X11Connection> connection) : connection_(std::move(connection)) {}

    // An empty bounding shape: the window shows nothing, whatever its pixels.
    void hideContent(Display* display)
    {
        XShapeCombineRectangles(display, window_, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, YXBanded);
        shaped_ = true;
    }

    // With a compositing manager the window's alpha blends it over what lies beneath. Without
    // one the server copies ARGB windows opaque (transparent pixels would show black), so the
    // window is shaped to the pixels that are mostly opaque, and those are shown in their full
    // colour; fainter pixels (the highlight's fill, the pulse's last moments) are left out.
    bool compositingManagerRuns(Display* display)
    {
        if (compositingManagerSelection_ == None) {
            const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
            compositingManagerSelection_ = XInternAtom(display, name.c_str(), False);
        }
        return XGetSelectionOwner(display, compositingManagerSelection_) != None;
    }

    // Drawn off screen first, then copied over the whole window at once: no frame shows a
    // half-drawn canvas.
    void draw(Display* display, const AgentCursorOverlayScene& scene, Point offset)
    {
        std::unique_ptr<cairo_surface_t, SurfaceDestroy> canvas(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_));
        if (cairo_surface_status(canvas.get()) != CAIRO_STATUS_SUCCESS)
            return;
        cairo_t* cairo = cairo_create(canvas.get());
        cairo_translate(cairo, offset.x, offset.y);
        if (scene.highlight)
            drawHighlight(cairo, *scene.highlight);
        if (scene.badge)
            drawBadge(cairo, *scene.badge);
        if (scene.pulse)
            drawRing(cairo, *scene.pulse);
        cairo_destroy(cairo);
        cairo_surface_flush(canvas.get());

        const bool composited = compositingManagerRuns(display);
        std::vector<XRectangle> shown;
        if (!composited)
            shown = keepMostlyOpaquePixels(canvas.get());
        paint(canvas.get());
        if (!composited) {
            XShapeCombineRectangles(display, window_, ShapeBounding, 0, 0, shown.data(), static_cast<int>(shown.size()), ShapeSet, YXBanded);
            shaped_ = true;
        } else if (shaped_) {
            XShapeCombineMask(display, window_, ShapeBounding, 0, 0, None, ShapeSet);
            shaped_ = false;
        } else {
            return;
        }
        // The server does not bring a redirected window's content to the screen where a new
        // shape uncovers it; only drawing does. Painted before the shape too, so nothing stale
        // shows in the new shape meanwhile.
        paint(canvas.get());
    }

    void paint(cairo_surface_t* canvas)
    {
        cairo_t* cairo = cairo_create(surface_.get());
        cairo_set_source_surface(cairo, canvas, 0, 0);
        cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cairo);
        cairo_destroy(cairo);
        cairo_surface_flush(surface_.get());
    }

    // Makes the pixels of at least minimumShownAlpha opaque in their own colour and clears the
    // rest; answers the kept pixels as runs of rows, sorted as YXBanded asks.
    static std::vector<XRectangle> keepMostlyOpaquePixels(cairo_surface_t* canvas)
    {
        std::vector<XRectangle> shown;
        unsigned char* data = cairo_image_surface_get_data(canvas);
        const int stride = cairo_image_surface_get_stride(canvas);
        const int width = cairo_image_surface_get_width(canvas);
        const int height = cairo_image_surface_get_height(canvas);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            int runStart = -1;
            for (int x = 0; x <= width; ++x) {
                const bool kept = x < width && (row[x] >> 24) >= minimumShownAlpha;
                if (kept) {
                    // Premultiplied: each channel divided by alpha gives the colour itself.
                    const std::uint32_t alpha = row[x] >> 24;
                    const auto channel = [&](int shift) {
                        return std::min<std::uint32_t>(255, (((row[x] >> shift) & 0xFF) * 255 + alpha / 2) / alpha) << shift;
                    };
                    row[x] = 0xFF000000U | channel(16) | channel(8) | channel(0);
                } else if (x < width) {
                    row[x] = 0;
                }
                if (kept && runStart < 0)
                    runStart = x;
                if (!kept && runStart >= 0) {
                    shown.push_back(XRectangle{static_cast<short>(runStart), static_cast<short>(y),
                        static_cast<unsigned short>(x - runStart), 1});
                    runStart = -1;
                }
            }
        }
        cairo_surface_mark_dirty(canvas);
        return shown;
    }

    std::unique_ptr<X11Connection> connection_;
    ::Window window_ = None;
    Colormap colormap_ = None;
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface_;
    int left_ = 0;
    int top_ = 0;
    int width_ = static_cast<int>(AgentCursorOverlayGeometry::overlayCanvasSize);
    int height_ = static_cast<int>(AgentCursorOverlayGeometry::overlayCanvasSize);
    bool mapped_ = false;
    bool shaped_ = false;
    Atom compositingManagerSelection_ = None;
};

std::unique_ptr<X11CursorOverlay> X11CursorOverlay::create(MainLoop& mainLoop, Clock& clock)
{
    auto window = Window::create();
    if (!window)
        return nullptr;
    return std::unique_ptr<X11CursorOverlay>(new X11CursorOverlay(std::move(window), mainLoop, clock));
}

X11CursorOverlay::X11CursorOverlay(std::unique_ptr<Window> window, MainLoop& mainLoop, Clock& clock)
    : window_(std::move(window)), controller_(std::make_unique<AgentCursorOverlayController>(*window_, mainLoop, clock))
{
}

X11CursorOverlay::~X11CursorOverlay()
{
    controller_.reset();
}

void X11CursorOverlay::showMove(Point to)
{
    controller_->showMove(to);
}

void X11CursorOverlay::showClick(Point at, MouseButtonSelection button, int count)
{
    controller_->showClick(at, button, count);
}

void X11CursorOverlay::highlightRect(Rect rect)
{
    controller_->highlightRect(rect);
}

void X11CursorOverlay::hideNow()
{
    controller_->hideNow();
}

std::uint32_t X11CursorOverlay::windowId() const
{
    return window_->id();
}

} // namespace orvane
