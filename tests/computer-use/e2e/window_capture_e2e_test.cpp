// The Linux window server, capture, image codec and text recogniser on a private headless
// desktop with real applications: the EWMH window list, XRandR displays, window captures that
// decode as PNG and JPEG of the window's size, the main display with a window painted out,
// activation through the window manager, and tesseract reading text shown in a real window.

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include "core/perception/vision_perception.hpp"
#include "core/windows/window_capture.hpp"
#include "linux/x11/ewmh_window_server.hpp"
#include "linux/perception/library_image_codec.hpp"
#include "linux/runtime/system_clock.hpp"
#include "linux/perception/tesseract_text_recognizer.hpp"
#include "linux/x11/x11_screen_capture.hpp"
#include "support/desktop_suite.hpp"

#include <X11/Xatom.h>

#include <cstdlib>

namespace orvane {
namespace {

using namespace std::chrono_literals;

const std::string shownText = "ORVANE READS 4217";

class WindowCaptureE2ETest : public testing::DesktopSuite<WindowCaptureE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        if (!startDesktop())
            return;
        // The capture is made before the applications start, so that their windows are
        // redirected from the first.
        if (!openBackends({.parts = {testing::LinuxBackendsOptions::Part::capture}}))
            return;
        launchApplications({
            {{"zenity", "--info", "--title=Orvane Capture", "--text=<span font='28'>" + shownText + "</span>", "--width=700"},
                "Orvane Capture"},
            {{"zenity", "--info", "--title=Orvane Cover", "--text=cover", "--width=900", "--height=500"}, "Orvane Cover"},
        });
    }

    static std::optional<WindowServerEntry> windowTitled(const std::string& title)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            for (const auto& entry :
                backends_->windowServer().windowList(WindowListOption::allWindows).value_or(std::vector<WindowServerEntry>{})) {
                if (entry.title == title && entry.bounds && entry.bounds->size.width > 100)
                    return entry;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }
    static std::optional<CapturedImage> captureOf(const WindowServerEntry& entry)
    {
        return backends_->capture().captureWindow(*entry.number, *entry.bounds, static_cast<int>(entry.bounds->size.width),
            static_cast<int>(entry.bounds->size.height), {});
    }
};

TEST_F(WindowCaptureE2ETest, ListsTheApplicationsWindowsWithTheirOwnerAndGeometry)
{
    const auto entry = windowTitled("Orvane Capture");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->ownerPid, pidOf("Orvane Capture"));
    EXPECT_EQ(entry->ownerName, "Zenity");
    EXPECT_EQ(entry->layer, 0);
    EXPECT_EQ(entry->isOnScreen, true);
    EXPECT_EQ(entry->alpha, std::nullopt);
    EXPECT_EQ(backends_->windowServer().isWindowOnAnyDesktop(*entry->number), true);
    EXPECT_EQ(backends_->windowServer().windowEntry(*entry->number), entry);
    EXPECT_FALSE(backends_->windowServer().windowEntry(0xFFFFFFF0u));

    // The cover was started last, so it is in front.
    const auto onScreen = backends_->windowServer().windowList(WindowListOption::onScreenOnly);
    ASSERT_TRUE(onScreen && onScreen->size() >= 2);
    EXPECT_EQ(onScreen->front().title, "Orvane Cover");

    const auto candidates
        = WindowCapture::windowCandidates(backends_->windowServer(), WindowListOption::onScreenOnly, pidOf("Orvane Capture"), true);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].windowId, *entry->number);

    EXPECT_EQ(backends_->windowServer().displays(), (std::vector<DisplayRecord>{{Rect{{0, 0}, {1280, 800}}, 1, true}}));
    EXPECT_TRUE(backends_->windowServer().cursorLocation());
    EXPECT_FALSE(backends_->windowServer().isScreenLocked());
}

// The resource database is read when a connection opens: one opened after xrdb's Xft.dpi of
// 192 reports scale 2 on every display, while captures keep the server's own pixels.
TEST_F(WindowCaptureE2ETest, DisplaysTakeTheirScaleFromXftDpiWhileCapturesKeepTheServersPixels)
{
    Display* display = XOpenDisplay(desktop_->display().c_str());
    ASSERT_TRUE(display);
    const std::string resources = "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(display, False);
    auto connection = X11Connection::open();
    XDeleteProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER);
    XCloseDisplay(display);
    ASSERT_TRUE(connection);
    EXPECT_EQ(EwmhWindowServer(*connection).displays(), (std::vector<DisplayRecord>{{Rect{{0, 0}, {1280, 800}}, 2, true}}));

    const auto entry = windowTitled("Orvane Capture");
    ASSERT_TRUE(entry);
    const auto& bounds = *entry->bounds;
    const auto image = backends_->capture().captureWindow(*entry->number, bounds, static_cast<int>(bounds.size.width) * 2,
        static_cast<int>(bounds.size.height) * 2, {});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image->width, static_cast<int>(bounds.size.width));
    EXPECT_EQ(image->image->height, static_cast<int>(bounds.size.height));
}

TEST_F(WindowCaptureE2ETest, CapturesACoveredWindowAtItsSizeAsPngAndJpeg)
{
    const auto entry = windowTitled("Orvane Capture");
    ASSERT_TRUE(entry);
    const auto image = captureOf(*entry);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->engine, "x11-composite");
    EXPECT_EQ(image->image->width, static_cast<int>(entry->bounds->size.width));
    EXPECT_EQ(image->image->height, static_cast<int>(entry->bounds->size.height));

    LibraryImageCodec codec;
    const auto png = codec.encodePng(*image->image);
    ASSERT_TRUE(png);
    const auto decoded = codec.decodePng(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, *image->image);
    const auto jpeg = codec.encodeJpeg(*image->image, 0.85);
    ASSERT_TRUE(jpeg);
    const auto decodedJpeg = codec.decodeJpeg(*jpeg);
    ASSERT_TRUE(decodedJpeg);
    EXPECT_EQ(std::pair(decodedJpeg->width, decodedJpeg->height), std::pair(image->image->width, image->image->height));
    const auto half = codec.scaled(*image->image, image->image->width / 2, image->image->height / 2);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->width, image->image->width / 2);
}

TEST_F(WindowCaptureE2ETest, TesseractReadsTheTextShownInTheWindow)
{
    const auto entry = windowTitled("Orvane Capture");
    ASSERT_TRUE(entry);
    const auto image = captureOf(*entry);
    ASSERT_TRUE(image);
    TesseractTextRecognizer recognizer;
    LibraryImageCodec codec;
    SystemClock clock;
    VisionPerception::Runner runner(recognizer, codec, clock);
    const auto result = runner.recognizeText(image->image, entry->bounds->size, {}, 0.6, 0.25F, 200, 1600, 15);
    ASSERT_EQ(result.status, "ok") << result.reason.value_or("");
    std::string all;
    for (const auto& region : result.regions) {
        all += region.text + "\n";
        EXPECT_GE(region.localFrame.minX(), 0);
        EXPECT_LE(region.localFrame.maxX(), entry->bounds->size.width + 0.5);
    }
    EXPECT_NE(all.find(shownText), std::string::npos) << all;
}

TEST_F(WindowCaptureE2ETest, TheMainDisplayCaptureNeverShowsExcludedWindows)
{
    const auto entry = windowTitled("Orvane Cover");
    ASSERT_TRUE(entry);
    const auto image = backends_->capture().captureMainDisplay({*entry->number}, {});
    ASSERT_TRUE(image);
    EXPECT_EQ(std::pair(image->image->width, image->image->height), std::pair(1280, 800));
    const auto& pixels = *image->image;
    const auto& bounds = *entry->bounds;
    for (double fraction : {0.1, 0.5, 0.9}) {
        const int x = static_cast<int>(bounds.minX() + bounds.size.width * fraction);
        const int y = static_cast<int>(bounds.minY() + bounds.size.height * fraction);
        const auto* pixel = pixels.bgra.data() + static_cast<std::size_t>(y) * pixels.stride() + static_cast<std::size_t>(x) * 4;
        EXPECT_EQ(pixel[0] + pixel[1] + pixel[2], 0) << x << "," << y;
    }
}

// Reads share one kept shared-memory segment, replaced when a larger read comes: a window read
// after the whole screen and after a window of another size shows the same pixels as before.
TEST_F(WindowCaptureE2ETest, CapturesOfDifferentSizesInTurnEachShowTheirOwnPixels)
{
    const auto window = windowTitled("Orvane Capture");
    const auto cover = windowTitled("Orvane Cover");
    ASSERT_TRUE(window && cover);
    ASSERT_NE(window->bounds->size, cover->bounds->size);
    const auto first = captureOf(*window);
    ASSERT_TRUE(first);
    const auto screen = backends_->capture().captureMainDisplay({}, {});
    ASSERT_TRUE(screen);
    const auto afterScreen = captureOf(*window);
    const auto other = captureOf(*cover);
    ASSERT_TRUE(other);
    const auto afterOther = captureOf(*window);
    ASSERT_TRUE(afterScreen && afterOther);
    EXPECT_EQ(*afterScreen->image, *first->image);
    EXPECT_EQ(*afterOther->image, *first->image);
    EXPECT_EQ(std::pair(other->image->width, other->image->height),
        std::pair(static_cast<int>(cover->bounds->size.width), static_cast<int>(cover->bounds->size.height)));
}

TEST_F(WindowCaptureE2ETest, ActivationBringsABackWindowToTheFront)
{
    const auto entry = windowTitled("Orvane Capture");
    ASSERT_TRUE(entry);
    backends_->windowServer().activateAllWindows(*entry->ownerPid, entry->number);
    bool front = false;
    for (int attempt = 0; attempt < 100 && !front; ++attempt) {
        const auto list = backends_->windowServer().windowList(WindowListOption::onScreenOnly);
        front = list && !list->empty() && list->front().number == entry->number;
        if (!front)
            std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(front);
}

} // namespace
} // namespace orvane
