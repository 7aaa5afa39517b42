// The cursor overlay of the built provider on a private headless desktop, against a real
// calculator. The test reads the screen itself (XGetImage of the root on its own connection):
// a click shows the blue badge with its tip at the click point and a ring in the button's
// colour, and nothing is left 1.5 s later; a click made on the badge reaches the button under
// it; the provider's own captures taken while the overlay shows do not contain it.

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include "core/support/base64.hpp"
#include "linux/perception/library_image_codec.hpp"
#include "support/desktop_suite.hpp"
#include "support/eventually.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;

using testing::E2EBounds::treeBound;
// The overlay shows and hides on its own timers, a few seconds at most.
constexpr auto overlayChangeBound = 30000ms;
using testing::ApplicationCatalogue::calculatorApp;

enum class Accent { none, blue, purple, teal };

// The overlay's colours keep their hue when blended over the calculator's greys; the bands
// are narrow enough to tell the three apart.
Accent accentOf(int red, int green, int blue)
{
    const int high = std::max({red, green, blue});
    const int low = std::min({red, green, blue});
    const int chroma = high - low;
    if (chroma < 40 || high != blue)
        return Accent::none;
    const double hue = 60.0 * ((red - green) / static_cast<double>(chroma) + 4);
    if (hue >= 203 && hue <= 220)
        return Accent::blue;
    if (hue >= 180 && hue <= 197)
        return Accent::teal;
    if (hue >= 265 && hue <= 295)
        return Accent::purple;
    return Accent::none;
}

// Pixels of a screen area in root coordinates.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::array<int, 3>> rgb;

    // The pixels of a rectangle of root coordinates; none when it does not lie inside this area.
    ScreenArea part(int x, int y, int partWidth, int partHeight) const
    {
        ScreenArea part{x, y, partWidth, partHeight, {}};
        if (x < left || y < top || x + partWidth > left + width || y + partHeight > top + height)
            return part;
        for (int row = y; row < y + partHeight; ++row) {
            for (int column = x; column < x + partWidth; ++column)
                part.rgb.push_back(rgb[static_cast<std::size_t>((row - top) * width + (column - left))]);
        }
        return part;
    }

    // Pixels of `accent` in the rectangle [x0, x1) × [y0, y1) of root coordinates.
    int count(Accent accent, int x0, int y0, int x1, int y1) const
    {
        int found = 0;
        for (int y = std::max(y0, top); y < std::min(y1, top + height); ++y) {
            for (int x = std::max(x0, left); x < std::min(x1, left + width); ++x) {
                const auto& pixel = rgb[static_cast<std::size_t>((y - top) * width + (x - left))];
                found += accentOf(pixel[0], pixel[1], pixel[2]) == accent ? 1 : 0;
            }
        }
        return found;
    }
};

ScreenArea areaOf(const PixelImage& image, int left, int top)
{
    ScreenArea area{left, top, image.width, image.height, {}};
    for (std::size_t offset = 0; offset + 3 < image.bgra.size(); offset += 4)
        area.rgb.push_back({image.bgra[offset + 2], image.bgra[offset + 1], image.bgra[offset]});
    return area;
}

// The badge's inside, just below the tip, and the quarter above and left of the point, which
// only the ring reaches.
struct OverlaySigns {
    int badge = 0;
    int ring = 0;
};
OverlaySigns signsAt(const ScreenArea& area, int x, int y, Accent ringAccent)
{
    return OverlaySigns{area.count(Accent::blue, x + 1, y + 5, x + 4, y + 12), area.count(ringAccent, x - 40, y - 40, x - 2, y - 2)};
}
constexpr int badgeSamplePixels = 3 * 7;

class TestDisplay {
public:
    explicit TestDisplay(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
    ~TestDisplay()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    bool isOpen() const { return display_ != nullptr; }

    std::optional<ScreenArea> read(int left, int top, int width, int height)
    {
        const int screen = DefaultScreen(display_);
        left = std::max(left, 0);
        top = std::max(top, 0);
        width = std::min(width, DisplayWidth(display_, screen) - left);
        height = std::min(height, DisplayHeight(display_, screen) - top);
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), left, top, static_cast<unsigned>(width),
            static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image)
            return std::nullopt;
        ScreenArea area{left, top, width, height, {}};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                area.rgb.push_back({static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                    static_cast<int>(pixel & 0xFF)});
            }
        }
        XDestroyImage(image);
        return area;
    }

    void click(int x, int y)
    {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

    void pressEscape()
    {
        const auto keycode = XKeysymToKeycode(display_, XK_Escape);
        XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
        XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
};

// A corner of the pointer's panel that neither the badge nor the ring reaches.
ScreenArea panelCorner(const ScreenArea& area, int x, int y)
{
    return area.part(x + 40, y + 40, 16, 16);
}

double meanDifference(const ScreenArea& first, const ScreenArea& second)
{
    if (first.rgb.size() != second.rgb.size() || first.rgb.empty())
        return 255;
    long difference = 0;
    for (std::size_t index = 0; index < first.rgb.size(); ++index) {
        for (std::size_t channel = 0; channel < 3; ++channel)
            difference += std::abs(first.rgb[index][channel] - second.rgb[index][channel]);
    }
    return difference / (first.rgb.size() * 3.0);
}

// Reads the screen around a point over and over on a thread of its own, keeping the strongest
// signs of the overlay seen and, while the whole badge shows, how far the panel's corner strays
// from `cornerBefore`, until stopped.
class OverlayWatcher {
public:
    struct Seen {
        OverlaySigns signs;
        // Negative when the whole badge never showed.
        double worstCornerDifference = -1;
    };

    OverlayWatcher(const std::string& display, int x, int y, Accent ringAccent, ScreenArea cornerBefore)
        : thread_([this, display, x, y, ringAccent, cornerBefore] {
              TestDisplay screen(display);
              while (screen.isOpen() && !stop_.load()) {
                  if (const auto area = screen.read(x - 45, y - 45, 106, 106)) {
                      const auto signs = signsAt(*area, x, y, ringAccent);
                      std::lock_guard guard(lock_);
                      seen_.signs.badge = std::max(seen_.signs.badge, signs.badge);
                      seen_.signs.ring = std::max(seen_.signs.ring, signs.ring);
                      if (signs.badge == badgeSamplePixels)
                          seen_.worstCornerDifference
                              = std::max(seen_.worstCornerDifference, meanDifference(panelCorner(*area, x, y), cornerBefore));
                  }
                  std::this_thread::sleep_for(5ms);
              }
          })
    {
    }
    // Stops once the whole badge has shown and `atLeastUntil` has passed, or at `atMostUntil`.
    Seen stop(std::chrono::steady_clock::time_point atLeastUntil, std::chrono::steady_clock::time_point atMostUntil)
    {
        std::this_thread::sleep_until(atLeastUntil);
        while (std::chrono::steady_clock::now() < atMostUntil) {
            {
                std::lock_guard guard(lock_);
                if (seen_.signs.badge == badgeSamplePixels)
                    break;
            }
            std::this_thread::sleep_for(10ms);
        }
        stop_ = true;
        thread_.join();
        std::lock_guard guard(lock_);
        return seen_;
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    Seen seen_;
    std::thread thread_;
};

class CursorOverlayE2ETest : public testing::DesktopSuite<CursorOverlayE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        if (!startDesktop())
            return;
        // The provider first, so that the calculator's window is redirected from its start.
        if (!startProvider({.logFile = desktop_->folder() + "/overlay-provider.log"}))
            return;
        if (!launchApplications({testing::ApplicationCatalogue::calculator()}))
            return;
        waitUntilReady("the calculator's keypad", treeBound, [](std::string&) {
            const auto state = observe();
            return state && sevenButton(*state);
        });
    }
    void SetUp() override
    {
        DesktopSuite::SetUp();
        if (HasFatalFailure())
            return;
        screen_ = std::make_unique<TestDisplay>(desktop_->display());
        ASSERT_TRUE(screen_->isOpen());
    }

    // One request on the provider's socket; the answer's result, or absent with the error.
    static std::optional<nlohmann::json> request(const std::string& method, nlohmann::json params, std::string* error = nullptr)
    {
        if (!send(method, std::move(params)))
            return std::nullopt;
        return answer(error);
    }
    // A request sent without waiting for its answer.
    static bool send(const std::string& method, nlohmann::json params) { return provider_->send(method, params); }
    // The next answer's result, or absent with the error.
    static std::optional<nlohmann::json> answer(std::string* error = nullptr)
    {
        auto parsed = provider_->nextEnvelope();
        if (!parsed.is_object() || !parsed.value("ok", false)) {
            if (error)
                *error = parsed.is_null() ? "no answer" : parsed.dump();
            return std::nullopt;
        }
        return parsed["result"];
    }
    static std::optional<nlohmann::json> observe() { return request("getAppState", {{"app", calculatorApp}, {"noScreenshot", true}}); }
    static std::optional<nlohmann::json> sevenButton(const nlohmann::json& state)
    {
        for (const auto& candidate : state["elements"]) {
            if (candidate.value("role", "") == "button"
                && candidate.value("name", "") == testing::ApplicationCatalogue::calculatorSevenButton && candidate.contains("x"))
                return candidate;
        }
        return std::nullopt;
    }

    // The "7" key's centre, window-local for requests and global for the screen.
    struct Target {
        double localX = 0;
        double localY = 0;
        int x = 0;
        int y = 0;
        std::uint32_t windowId = 0;
        int windowX = 0;
        int windowY = 0;
    };
    static std::optional<Target> sevenKey()
    {
        const auto state = observe();
        if (!state)
            return std::nullopt;
        const auto button = sevenButton(*state);
        if (!button)
            return std::nullopt;
        const auto& window = (*state)["snapshot"]["window"];
        Target target;
        target.localX = std::round((*button)["x"].get<double>() + (*button)["w"].get<double>() / 2);
        target.localY = std::round((*button)["y"].get<double>() + (*button)["h"].get<double>() / 2);
        target.windowX = window["x"].get<int>();
        target.windowY = window["y"].get<int>();
        target.x = target.windowX + static_cast<int>(target.localX);
        target.y = target.windowY + static_cast<int>(target.localY);
        target.windowId = window["id"].get<std::uint32_t>();
        return target;
    }
    OverlaySigns signsOnScreen(const Target& target, Accent ringAccent = Accent::blue)
    {
        const auto area = screen_->read(target.x - 45, target.y - 45, 70, 70);
        return area ? signsAt(*area, target.x, target.y, ringAccent) : OverlaySigns{-1, -1};
    }
    std::optional<ScreenArea> screenAround(const Target& target) { return screen_->read(target.x - 45, target.y - 45, 106, 106); }
    static std::string displayedText()
    {
        const auto state = observe();
        return state ? (*state)["snapshot"].value("treeText", "") : "";
    }

    std::unique_ptr<TestDisplay> screen_;
};

TEST_F(CursorOverlayE2ETest, AClickShowsTheBadgeAndAPulseInTheButtonsColourThenNothingOnceIdle)
{
    const auto target = sevenKey();
    ASSERT_TRUE(target);
    struct Case {
        const char* button;
        Accent ring;
    };
    const Case cases[] = {{"left", Accent::blue}, {"middle", Accent::teal}, {"right", Accent::purple}};
    for (const auto& row : cases) {
        const auto before = screenAround(*target);
        ASSERT_TRUE(before);
        const auto signsBefore = signsAt(*before, target->x, target->y, row.ring);
        ASSERT_EQ(signsBefore.badge, 0) << row.button;
        OverlayWatcher watcher(desktop_->display(), target->x, target->y, row.ring, panelCorner(*before, target->x, target->y));
        std::string error;
        const auto outcome = request("click",
            {{"app", calculatorApp}, {"x", target->localX}, {"y", target->localY}, {"mouseButton", row.button}, {"delivery", "foreground"}},
            &error);
        const auto answered = std::chrono::steady_clock::now();
        // The pulse's ring covers part of the badge until it ends, and the answer can come sooner;
        // the click itself comes after the provider's first observation, later on a busy machine.
        // The badge stays for the idle time after the click, which ends after `answered`.
        const auto seen = watcher.stop(answered + 50ms, answered + 1000ms);
        ASSERT_TRUE(outcome) << row.button << ": " << error;
        EXPECT_EQ(seen.signs.badge, badgeSamplePixels) << row.button << ": the badge's inside is blue right below the click point";
        EXPECT_GT(seen.signs.ring, signsBefore.ring + 10) << row.button << ": a ring in the button's colour";
        // Away from the badge and the ring, the overlay's panel shows what lies beneath it.
        EXPECT_GE(seen.worstCornerDifference, 0) << row.button;
        EXPECT_LT(seen.worstCornerDifference, 8.0) << row.button << ": the panel around the pointer is not clear";

        std::this_thread::sleep_until(answered + 1500ms);
        const auto after = signsOnScreen(*target, row.ring);
        EXPECT_EQ(after.badge, 0) << row.button << ": hidden after the idle time";
        EXPECT_LE(after.ring, signsBefore.ring) << row.button;
        // A right click may open a menu; close it before the next row.
        screen_->pressEscape();
    }
}


// The overlay's window lies over the key, but its input region is empty: a click on the badge
// itself presses the key beneath. 7, then 7 through the overlay, then = gives 77.
TEST_F(CursorOverlayE2ETest, AClickOnTheBadgeReachesTheKeyBeneath)
{
    const auto state = observe();
    ASSERT_TRUE(state);
    std::optional<int> clear, equals;
    for (const auto& candidate : (*state)["elements"]) {
        if (candidate.value("role", "") != "button")
            continue;
        if (candidate.value("name", "").starts_with("Clear Display"))
            clear = candidate["index"].get<int>();
        if (candidate.value("name", "") == "= =")
            equals = candidate["index"].get<int>();
    }
    ASSERT_TRUE(clear && equals);
    const auto target = sevenKey();
    ASSERT_TRUE(target);
    std::string error;
    ASSERT_TRUE(request("click", {{"app", calculatorApp}, {"elementIndex", *clear}}, &error)) << error;
    ASSERT_TRUE(request("click", {{"app", calculatorApp}, {"x", target->localX}, {"y", target->localY}, {"delivery", "foreground"}}, &error))
        << error;
    // Once that overlay is gone (and the double-click time is long past), a move shows it again
    // for the idle time; the test clicks on the badge as soon as it shows, and checks that it
    // still shows after the click.
    ASSERT_TRUE(testing::eventually(overlayChangeBound, [&] { return signsOnScreen(*target).badge == 0; })) << "the overlay never hid";
    ASSERT_TRUE(send("moveCursor", {{"app", calculatorApp}, {"x", target->localX}, {"y", target->localY}, {"noScreenshot", true}}));
    const bool shown = testing::eventually(
        overlayChangeBound, [&] { return signsOnScreen(*target).badge == badgeSamplePixels; }, 5ms);
    if (shown)
        screen_->click(target->x + 2, target->y + 8);
    const bool stillShown = signsOnScreen(*target).badge == badgeSamplePixels;
    ASSERT_TRUE(answer(&error)) << error;
    ASSERT_TRUE(shown) << "the overlay never showed over the key";
    ASSERT_TRUE(stillShown) << "the overlay hid before the click";
    ASSERT_TRUE(request("click", {{"app", calculatorApp}, {"elementIndex", *equals}}, &error)) << error;

    std::string text;
    EXPECT_TRUE(testing::eventually(5s, [&] {
        text = displayedText();
        return text.find("77") != std::string::npos;
    })) << text;
}

// The provider's main display capture and its window capture, taken while the badge shows over
// the key, show the key as it is beneath the overlay, and the two agree there.
TEST_F(CursorOverlayE2ETest, TheProvidersOwnCapturesLeaveTheOverlayOut)
{
    const auto target = sevenKey();
    ASSERT_TRUE(target);
    LibraryImageCodec codec;
    const auto decode = [&](const nlohmann::json& base64) -> std::optional<PixelImage> {
        if (!base64.is_string())
            return std::nullopt;
        const auto data = Base64::decode(base64.get<std::string>());
        return data ? codec.decodePng(*data) : std::nullopt;
    };
    // The captures must both happen while the overlay shows: a slow attempt is tried again.
    constexpr int attempts = 5;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::string error;
        ASSERT_TRUE(request("moveCursor", {{"app", calculatorApp}, {"x", target->localX}, {"y", target->localY}, {"noScreenshot", true}}, &error))
            << error;
        const auto desktop = request("desktopState", {{"includeScreenshot", true}}, &error);
        ASSERT_TRUE(desktop) << error;
        const auto window = request("captureWindowPng", {{"app", calculatorApp}, {"windowId", target->windowId}}, &error);
        ASSERT_TRUE(window) << error;
        if (signsOnScreen(*target).badge != badgeSamplePixels)
            continue;

        const auto display = decode((*desktop)["screenshotPngBase64"]);
        ASSERT_TRUE(display);
        const auto windowImage = decode((*window)["data"]);
        ASSERT_TRUE(windowImage);
        const auto displayArea = areaOf(*display, 0, 0);
        const auto windowArea = areaOf(*windowImage, target->windowX, target->windowY);
        EXPECT_EQ(signsAt(displayArea, target->x, target->y, Accent::blue).badge, 0) << "the main display capture shows the badge";
        EXPECT_EQ(signsAt(windowArea, target->x, target->y, Accent::blue).badge, 0) << "the window capture shows the badge";
        // Around the point both show the calculator's own pixels, not a painted-out hole. The key
        // under a pointer that just arrived may still be fading into its hover shade between the
        // two captures, so a difference is looked at again; a hole would differ every time.
        const double difference = meanDifference(displayArea.part(target->x - 20, target->y - 20, 40, 40),
            windowArea.part(target->x - 20, target->y - 20, 40, 40));
        if (difference >= 8.0 && attempt + 1 < attempts)
            continue;
        EXPECT_LT(difference, 8.0) << "the main display capture differs from the window around the point";
        return;
    }
    FAIL() << "the captures never finished while the overlay showed";
}

} // namespace
} // namespace orvane
