// The batched window reads on a real X server (no window manager, no accessibility bus): each
// read gives what the one-at-a-time Xlib reads give, for properties of the right type, of another
// type, missing or empty, for WM_CLASS with and without a class name, and for a window's
// placement; every read of a window destroyed before the batch is sent fails.

#include "support/desktop_suite.hpp"

#include <gtest/gtest.h>
#include <string>
// The X11 headers last: Xlib's macros (None, Bool, Status) break headers included after them.
#include "linux/x11/x11_window_batch.hpp"
#include "linux/x11/x11_window_properties.hpp"

#include <X11/Xatom.h>

namespace orvane {
namespace {

namespace P = X11WindowProperties;

class X11WindowBatchTest : public testing::DesktopSuite<X11WindowBatchTest> {
protected:
    static void SetUpTestSuite()
    {
        if (!startDesktop({.windowManager = false, .accessibility = false}))
            return;
        desktop_->useInThisProcess();
        display_ = openX11Display().release();
        if (!display_)
            fail("cannot open " + desktop_->display());
    }
    static void TearDownTestSuite()
    {
        if (display_)
            XCloseDisplay(display_);
        display_ = nullptr;
        endDesktop();
    }

    // A mapped top-level window at (x, y), synced with the server.
    static Window makeWindow(int x, int y, unsigned width, unsigned height)
    {
        const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0, 0, 0);
        XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }
    static void setProperty(Window window, const char* name, Atom type, int format, const void* data, int count)
    {
        XChangeProperty(display_, window, P::atom(display_, name), type, format, PropModeReplace, static_cast<const unsigned char*>(data),
            count);
    }

    static inline Display* display_ = nullptr;
};

TEST_F(X11WindowBatchTest, ReadsAsTheXlibReadsDo)
{
    const Window window = makeWindow(30, 40, 200, 120);
    const long pid[] = {4242};
    const long atoms[]
        = {static_cast<long>(P::atom(display_, "_NET_WM_STATE_ABOVE")), static_cast<long>(P::atom(display_, "_NET_WM_STATE_HIDDEN"))};
    const std::string title = "Grüße";
    setProperty(window, "_NET_WM_PID", XA_CARDINAL, 32, pid, 1);
    setProperty(window, "_NET_WM_STATE", XA_ATOM, 32, atoms, 2);
    setProperty(window, "_NET_WM_NAME", P::atom(display_, "UTF8_STRING"), 8, title.data(), static_cast<int>(title.size()));
    setProperty(window, "WM_NAME", XA_STRING, 8, "plain", 5);
    // A number of another type, and an empty text.
    setProperty(window, "_NET_WM_DESKTOP", XA_ATOM, 32, pid, 1);
    setProperty(window, "_ORVANE_EMPTY", XA_STRING, 8, "", 0);
    XSync(display_, False);

    X11WindowBatch batch(display_);
    const auto pidRead = batch.property(window, P::atom(display_, "_NET_WM_PID"));
    const auto stateRead = batch.property(window, P::atom(display_, "_NET_WM_STATE"));
    const auto netName = batch.property(window, P::atom(display_, "_NET_WM_NAME"));
    const auto name = batch.property(window, XA_WM_NAME);
    const auto desktop = batch.property(window, P::atom(display_, "_NET_WM_DESKTOP"));
    const auto empty = batch.property(window, P::atom(display_, "_ORVANE_EMPTY"));
    const auto missing = batch.property(window, P::atom(display_, "_NET_WM_WINDOW_OPACITY"));
    const auto placement = batch.placement(window, DefaultRootWindow(display_));
    batch.collect();

    EXPECT_EQ(batch.cardinal(pidRead), P::cardinal(display_, window, "_NET_WM_PID"));
    EXPECT_EQ(batch.cardinal(pidRead), 4242u);
    EXPECT_EQ(batch.longs(stateRead, XA_ATOM), P::longs(display_, window, "_NET_WM_STATE", XA_ATOM));
    EXPECT_EQ(batch.longs(stateRead, XA_ATOM).size(), 2u);
    EXPECT_TRUE(batch.longs(stateRead, XA_CARDINAL).empty()) << "items of another type";
    EXPECT_EQ(batch.text(netName), P::text(display_, window, "_NET_WM_NAME"));
    EXPECT_EQ(batch.text(netName), title);
    EXPECT_EQ(batch.text(name), "plain");
    EXPECT_EQ(batch.cardinal(desktop), P::cardinal(display_, window, "_NET_WM_DESKTOP"));
    EXPECT_FALSE(batch.cardinal(desktop)) << "a number of another type";
    EXPECT_EQ(batch.text(empty), P::text(display_, window, "_ORVANE_EMPTY"));
    EXPECT_FALSE(batch.cardinal(missing));
    EXPECT_FALSE(batch.text(missing));
    for (const auto read : {pidRead, stateRead, netName, name, desktop, empty, missing})
        EXPECT_FALSE(batch.failed(read)) << read;

    const auto where = batch.placementOf(placement);
    ASSERT_TRUE(where);
    EXPECT_EQ(where->width, 200);
    EXPECT_EQ(where->height, 120);
    EXPECT_EQ(where->mapState, IsViewable);
    EXPECT_EQ(where->rootX, 30);
    EXPECT_EQ(where->rootY, 40);
    XDestroyWindow(display_, window);
}

TEST_F(X11WindowBatchTest, ClassHintsSplitAsXlibSplitsThem)
{
    const struct {
        std::string bytes;
        Atom type;
    } cases[] = {
        {std::string("mousepad\0Mousepad\0", 18), XA_STRING},
        {std::string("onlyinstance\0", 13), XA_STRING},
        {std::string("noterminator"), XA_STRING},
        {std::string("utf8\0Class\0", 11), P::atom(display_, "UTF8_STRING")},
    };
    for (const auto& hint : cases) {
        const Window window = makeWindow(0, 0, 10, 10);
        setProperty(window, "WM_CLASS", hint.type, 8, hint.bytes.data(), static_cast<int>(hint.bytes.size()));
        XSync(display_, False);
        X11WindowBatch batch(display_);
        const auto read = batch.property(window, XA_WM_CLASS);
        batch.collect();
        const auto batched = batch.classHint(read);
        const auto xlib = P::classHint(display_, window);
        ASSERT_EQ(batched.has_value(), xlib.has_value()) << hint.bytes;
        if (xlib) {
            EXPECT_EQ(batched->instance, xlib->instance) << hint.bytes;
            EXPECT_EQ(batched->className, xlib->className) << hint.bytes;
        }
        XDestroyWindow(display_, window);
    }
}

TEST_F(X11WindowBatchTest, EveryReadOfAWindowThatIsGoneFails)
{
    const Window kept = makeWindow(0, 0, 10, 10);
    const Window gone = makeWindow(0, 0, 10, 10);
    XDestroyWindow(display_, gone);
    XSync(display_, False);

    X11WindowBatch batch(display_);
    const auto goneProperty = batch.property(gone, XA_WM_NAME);
    const auto gonePlacement = batch.placement(gone, DefaultRootWindow(display_));
    const auto keptPlacement = batch.placement(kept, DefaultRootWindow(display_));
    const auto notCollected = batch.placement(kept, DefaultRootWindow(display_));
    EXPECT_TRUE(batch.failed(notCollected)) << "a read is there only once collected";
    batch.collect();
    EXPECT_TRUE(batch.failed(goneProperty));
    EXPECT_TRUE(batch.failed(gonePlacement));
    EXPECT_FALSE(batch.placementOf(gonePlacement));
    EXPECT_FALSE(batch.failed(keptPlacement));
    EXPECT_TRUE(batch.placementOf(keptPlacement));
    // The connection serves Xlib as before.
    EXPECT_EQ(P::text(display_, kept, "WM_NAME"), std::nullopt);
    XDestroyWindow(display_, kept);
    XSync(display_, False);
}

} // namespace
} // namespace orvane
