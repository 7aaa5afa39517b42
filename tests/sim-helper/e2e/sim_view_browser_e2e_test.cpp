// sim-view in headless Chromium: the page draws the live stream (H.264 through WebCodecs, JPEG
// when WebCodecs is missing or fails) and a click on the picture taps the device.
#include <gtest/gtest.h>

#include "devtools_browser.hpp"
#include "helper_process.hpp"
#include "sim_view_process.hpp"
#include "support/headless_desktop.hpp"

namespace orvane::simhelper {
namespace {

using namespace std::chrono_literals;

constexpr int deviceWidth = 390;
constexpr int deviceHeight = 844;
constexpr auto drawnBound = 20s;

// The share of the canvas's pixels that are opaque and not black: the device's picture drawn.
constexpr const char* paintedShare = R"((() => {
  const canvas = document.getElementById('screen');
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let painted = 0;
  for (let at = 0; at < pixels.length; at += 4)
    if (pixels[at + 3] === 255 && pixels[at] + pixels[at + 1] + pixels[at + 2] > 60) ++painted;
  return painted / (pixels.length / 4);
})())";

struct BrowserCase {
    const char* name;
    // Script run in the page before its own.
    const char* beforeLoad;
    const char* codec;
    bool fallsBack;
};

const BrowserCase browserCases[] = {
    {"WebCodecs decodes the H.264 stream", "", "h264", false},
    {"without WebCodecs the page draws JPEG", "delete window.VideoDecoder;", "jpeg", true},
    {"a decoder that fails hands over to JPEG",
        "{ const Decoder = VideoDecoder; window.VideoDecoder = class extends Decoder {"
        " decode() { throw new DOMException('refused', 'EncodingError'); } }; }",
        "jpeg", true},
};

TEST(SimViewBrowserTest, HeadlessChromiumDrawsTheStreamAndClicksTap)
{
    testing::HeadlessDesktopOptions options;
    options.width = deviceWidth;
    options.height = deviceHeight;
    std::string error;
    auto desktop = testing::HeadlessDesktop::start(options, error);
    ASSERT_NE(desktop, nullptr) << error;

    auto view = SimViewProcess::start(*desktop, error);
    ASSERT_TRUE(view) << error;

    auto browser = DevtoolsBrowser::start(*desktop, error);
    ASSERT_NE(browser, nullptr) << error;

    int dialogs = 0;
    for (const auto& row : browserCases) {
        SCOPED_TRACE(row.name);
        const std::string answer = std::string(row.codec) + "-tapped-" + std::to_string(++dialogs);
        auto dialog = startEntryDialog(*desktop, "Orvane browser " + std::to_string(dialogs), error, {"--entry-text=" + answer});
        ASSERT_NE(dialog, nullptr) << error;
        auto page = browser->open(view->url, row.beforeLoad, error);
        ASSERT_TRUE(page) << error;

        // A frame arrives and is drawn: the canvas takes the device's size and shows its screen.
        nlohmann::json state;
        double painted = 0;
        const auto deadline = std::chrono::steady_clock::now() + drawnBound;
        while (std::chrono::steady_clock::now() < deadline) {
            state = browser
                        ->evaluate(*page,
                            "({...document.body.dataset, width: document.getElementById('screen').width,"
                            " height: document.getElementById('screen').height})")
                        .value_or(nlohmann::json());
            if (state.is_object() && std::stoi(state.value("frames", "0")) > 0)
                painted = browser->evaluate(*page, paintedShare).value_or(0.0);
            if (painted > 0.05)
                break;
            std::this_thread::sleep_for(200ms);
        }
        EXPECT_GT(painted, 0.05) << state.dump();
        EXPECT_EQ(state.value("codec", ""), row.codec) << state.dump();
        EXPECT_EQ(state.contains("fallback"), row.fallsBack) << state.dump();
        EXPECT_EQ(state.value("width", 0), deviceWidth);
        EXPECT_EQ(state.value("height", 0), deviceHeight);

        // A click on the dialog's OK button in the page presses it on the device.
        nlohmann::json tree;
        const auto ok = findAxNode(*desktop, "push button", "OK", 10s, tree);
        ASSERT_TRUE(ok) << tree.dump();
        auto box = browser->evaluate(*page,
            "(() => { const b = document.getElementById('screen')"
            ".getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; })()");
        ASSERT_TRUE(box && box->size() == 4);
        const double x = (*box)[0].get<double>()
            + ((*ok)["x"].get<double>() + (*ok)["width"].get<double>() / 2) / deviceWidth * (*box)[2].get<double>();
        const double y = (*box)[1].get<double>()
            + ((*ok)["y"].get<double>() + (*ok)["height"].get<double>() / 2) / deviceHeight * (*box)[3].get<double>();
        ASSERT_TRUE(browser->click(*page, x, y));
        auto output = dialog->readOutputLine(10s);
        ASSERT_TRUE(output) << "the click in the page did not press OK";
        EXPECT_EQ(*output, answer);
        browser->close(*page);
    }

    browser.reset();
    EXPECT_EQ(view->stop(), 0);
}

} // namespace
} // namespace orvane::simhelper
