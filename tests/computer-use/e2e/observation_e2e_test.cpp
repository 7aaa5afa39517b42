// The computer-use verbs against the built provider on a private headless desktop with a real
// calculator and Chromium: get-app-state shows the calculator's buttons and saves a PNG of the
// reported size, recognition reads words Chromium paints on a canvas (and nothing the tree
// already shows), list-windows and desktop-state report the real window and screen,
// capture-window saves an image that decodes, and a wrong option is a usage error. The shell
// runs piped commands in one provider session: a click on a button by its index in the shell's
// last observation shows in the next one, errors in one line do not end it, and its provider
// ends with it.

#include "linux/perception/library_image_codec.hpp"
#include "support/child_process.hpp"
#include "support/desktop_suite.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::CommandResult;

// A first recognition in a fresh provider is cold: its budget is 15 s, plus start-up.
constexpr auto recognitionCommandBound = 60000ms;
// The page beside this file.
const std::string perceptionPage = std::string(ORVANE_E2E_DATA_DIR) + "/perception_test_page.html";
// The calculator's desktop id, which the provider reports as its bundle id.
const std::string calculator = testing::ApplicationCatalogue::calculatorApp;

class ObservationE2ETest : public testing::DesktopSuite<ObservationE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        if (!startDesktop())
            return;
        const auto keypad = testing::ApplicationCatalogue::calculator();
        if (!launchApplications({keypad,
                testing::ApplicationCatalogue::chromium(*desktop_, "file://" + perceptionPage, "Orvane Perception Page")}))
            return;
        // The window shows before the application has registered its accessibility tree; wait
        // (bounded) until an observation sees the keypad.
        waitUntilReady("the calculator's keypad", keypad.treeBound, [](std::string& lastSeen) {
            const auto result = client({"get-app-state", "--app", calculator, "--no-screenshot"});
            lastSeen = result.output + result.errorOutput;
            return result.exitCode == 0 && result.output.find(" button 7 7\n") != std::string::npos;
        });
    }

    static CommandResult client(const std::vector<std::string>& arguments) { return testing::runClient(*desktop_, arguments); }
    static std::vector<std::uint8_t> fileBytes(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // The calculator's window as "listWindows" reports it.
    static nlohmann::json calculatorWindow()
    {
        const auto result = client({"list-windows", "--app", calculator, "--json"});
        EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
        const auto answer = nlohmann::json::parse(result.output, nullptr, false);
        if (!answer.is_object() || answer["windows"].empty())
            return nullptr;
        return answer["windows"][0];
    }

    static CommandResult shell(const std::string& input)
    {
        return testing::runClient(*desktop_, {"shell"}, testing::E2EBounds::clientShellBound, input);
    }

    // The providers running on this test's desktop: found by their program and display.
    static std::vector<pid_t> providersOnThisDesktop()
    {
        return testing::runningProcessesOf(testing::builtProviderPath(), "DISPLAY=" + desktop_->display());
    }
};

TEST_F(ObservationE2ETest, GetAppStateShowsTheButtonsAndSavesAPngOfTheReportedSize)
{
    const auto png = desktop_->folder() + "/calculator.png";
    // The executable's name finds the application as well as its name and desktop id.
    const auto result = client({"get-app-state", "--app", "gnome-calculator", "--screenshot-out", png});
    ASSERT_EQ(result.exitCode, 0) << result.errorOutput;
    const auto& text = result.output;
    EXPECT_TRUE(text.starts_with("App=org.gnome.Calculator (pid " + std::to_string(pidOf("Calculator"))
        + ")\n"
          "Window: \"Calculator\", App: Calculator.\n\n0 "))
        << text;
    for (const auto* button :
        {" button 7 7\n", " button 0 0\n", " button + +, Description: Add [+]\n", " button = =, Description: Calculate Result\n"})
        EXPECT_NE(text.find(button), std::string::npos) << button << " missing from\n" << text;

    std::smatch size;
    ASSERT_TRUE(std::regex_search(text, size, std::regex("screenshot: captured ([0-9]+)x([0-9]+) PNG, scale 1\n"))) << text;
    LibraryImageCodec codec;
    const auto decoded = codec.decodePng(fileBytes(png));
    ASSERT_TRUE(decoded) << "the saved screenshot is not a PNG";
    EXPECT_EQ(decoded->width, std::stoi(size[1]));
    EXPECT_EQ(decoded->height, std::stoi(size[2]));

    // The window reported with the tree is the one the window list shows.
    const auto window = calculatorWindow();
    ASSERT_TRUE(window.is_object());
    EXPECT_NE(text.find("window " + window["id"].dump() + " \"Calculator\" " + window["width"].dump() + "x" + window["height"].dump()),
        std::string::npos)
        << text;
    EXPECT_EQ(window["width"].get<int>(), decoded->width);
}

TEST_F(ObservationE2ETest, AWindowSelectedByIdAnswersWithoutAScreenshot)
{
    const auto window = calculatorWindow();
    ASSERT_TRUE(window.is_object());
    // The calculator is GTK 4: its accessibility window matches the requested one by number.
    for (const auto& selector :
        {std::vector<std::string>{"--window-id", window["id"].dump()}, std::vector<std::string>{"--window-index", "0"}}) {
        const auto result = client({"get-app-state", "--app", "Calculator", selector[0], selector[1], "--no-screenshot", "--json"});
        ASSERT_EQ(result.exitCode, 0) << selector[0] << " " << result.errorOutput;
        const auto answer = nlohmann::json::parse(result.output, nullptr, false);
        ASSERT_TRUE(answer.is_object()) << result.output;
        EXPECT_EQ(answer["snapshot"]["window"]["id"], window["id"]) << selector[0];
        EXPECT_EQ(answer["snapshot"]["app"]["pid"], pidOf("Calculator"));
        EXPECT_TRUE(answer["screenshot"].is_null());
        EXPECT_EQ(answer["screenshotStatus"], nlohmann::json::parse(R"({"state": "skipped", "reason": "no_screenshot_flag"})"));
        EXPECT_EQ(answer["snapshot"]["elementCount"].get<std::size_t>(), answer["elements"].size());
    }
}

TEST_F(ObservationE2ETest, RecognitionReadsCanvasTextTheTreeDoesNotShow)
{
    // Chromium builds the page's tree a moment after its window shows; wait (bounded) for the
    // heading. Recognition has a time budget that a loaded machine can overrun: that answer is
    // a "timeout", and the next observation tries again.
    nlohmann::json answer;
    const auto deadline = std::chrono::steady_clock::now() + recognitionCommandBound;
    do {
        const auto result = testing::runClient(*desktop_,
            {"call", "getAppState", R"({"app": "chromium", "includePerception": true, "noScreenshot": true})"}, recognitionCommandBound);
        answer = nlohmann::json::parse(result.output, nullptr, false);
        if (answer.is_object() && answer["snapshot"]["treeText"].get<std::string>().find("heading Visible Heading") != std::string::npos
            && answer["perception"]["status"] != "timeout")
            break;
        std::this_thread::sleep_for(500ms);
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(answer.is_object());
    const auto treeText = answer["snapshot"]["treeText"].get<std::string>();
    ASSERT_NE(treeText.find("heading Visible Heading"), std::string::npos) << treeText;
    EXPECT_EQ(answer["perception"]["status"], "ok") << answer["perception"].dump();

    struct Frame {
        double x, y, w, h;
    };
    const auto frameOf = [](const nlohmann::json& element) {
        return Frame{element["x"].get<double>(), element["y"].get<double>(), element["w"].get<double>(), element["h"].get<double>()};
    };
    const auto intersectionOverUnion = [](const Frame& a, const Frame& b) {
        const double w = std::max(0.0, std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x));
        const double h = std::max(0.0, std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y));
        const double both = w * h;
        return both / (a.w * a.h + b.w * b.h - both);
    };
    std::vector<std::string> recognised;
    std::vector<Frame> accessibilityFrames;
    for (const auto& element : answer["elements"]) {
        if (element["source"] == "ax" && element.contains("w") && element["w"].get<double>() > 0 && element["h"].get<double>() > 0)
            accessibilityFrames.push_back(frameOf(element));
        if (element["role"] == "heading" && element["name"] == "Visible Heading") {
            // Frames are window-relative: the heading lies inside the window.
            EXPECT_GE(element["x"].get<double>(), 0);
            EXPECT_GT(element["y"].get<double>(), 0);
        }
    }
    for (const auto& element : answer["elements"]) {
        if (element["source"] != "perception")
            continue;
        recognised.push_back(element["name"]);
        for (const auto& frame : accessibilityFrames)
            EXPECT_LT(intersectionOverUnion(frameOf(element), frame), 0.6) << element.dump() << " duplicates an accessibility frame";
    }
    const auto axLines = treeText.substr(0, treeText.find("{perception}"));
    EXPECT_EQ(axLines.find("7315"), std::string::npos) << "the canvas text is in the tree, so the test proves nothing";
    EXPECT_TRUE(std::any_of(recognised.begin(), recognised.end(), [](const std::string& text) {
        return text.find("PAINTED 7315") != std::string::npos;
    })) << nlohmann::json(recognised).dump();
}

TEST_F(ObservationE2ETest, DesktopStateAndCaptureWindowReportTheRealScreenAndWindow)
{
    const auto state = client({"desktop-state"});
    ASSERT_EQ(state.exitCode, 0) << state.errorOutput;
    const auto answer = nlohmann::json::parse(state.output, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << state.output;
    EXPECT_EQ(answer["platform"], "linux");
    EXPECT_EQ(answer["displayServer"], "x11");
    ASSERT_EQ(answer["screens"].size(), 1u);
    EXPECT_EQ(answer["screens"][0]["width"], 1280);
    EXPECT_EQ(answer["screens"][0]["height"], 800);

    const auto window = calculatorWindow();
    ASSERT_TRUE(window.is_object());
    const auto jpeg = desktop_->folder() + "/calculator.jpeg";
    const auto capture = client({"capture-window", "--window-id", window["id"].dump(), "--format", "jpeg", "--out", jpeg});
    ASSERT_EQ(capture.exitCode, 0) << capture.errorOutput;
    LibraryImageCodec codec;
    const auto decoded = codec.decodeJpeg(fileBytes(jpeg));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::pair(decoded->width, decoded->height), std::pair(window["width"].get<int>(), window["height"].get<int>()));
}

TEST_F(ObservationE2ETest, WrongOptionsAreUsageErrorsAndUnknownAppsAreErrorAnswers)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> usageErrors = {
        {{"get-app-state", "--app", calculator, "--screenshot"}, "unknown option --screenshot for get-app-state"},
        {{"get-app-state"}, "get-app-state needs --app"},
        {{"get-app-state", "--app", calculator, "--window-id", "seven"}, "--window-id needs a whole number, not 'seven'"},
        {{"capture-window", "--window-id", "1", "--out", "x", "--format", "gif"}, "--format is png or jpeg, not 'gif'"},
    };
    for (const auto& [arguments, message] : usageErrors) {
        const auto result = client(arguments);
        EXPECT_EQ(result.exitCode, 2) << message;
        EXPECT_NE(result.errorOutput.find(message), std::string::npos) << result.errorOutput;
    }
    const auto unknown = client({"get-app-state", "--app", "no-such-app"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.errorOutput.find("app_not_found: app 'no-such-app' not found"), std::string::npos) << unknown.errorOutput;
}

TEST_F(ObservationE2ETest, ShellClicksAButtonOfItsLastObservationAndTheNextObservationShowsIt)
{
    // The button's index in the calculator's tree, which every observation numbers alike.
    const auto observed = client({"get-app-state", "--app", "gnome-calculator", "--no-screenshot"});
    std::smatch button;
    ASSERT_TRUE(std::regex_search(observed.output, button, std::regex("\n\t*([0-9]+) button 7 7\n"))) << observed.output;
    const std::string seven = button[1];

    const auto result = shell("# the display before, the click, and the display after\n"
                              "get-app-state --app gnome-calculator --no-screenshot\n"
                              "click --app gnome-calculator --element "
        + seven
        + "\n"
          "get-app-state --app \"gnome-calculator\" --no-screenshot\n"
          "exit\n"
          "click --app gnome-calculator --element "
        + seven + "\n");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_EQ(result.errorOutput, "");

    // Three trees: the observation, the click's answer and the observation after it.
    const std::regex display("text entry area \\(settable\\) ?([^,\n]*)");
    std::vector<std::string> displays;
    for (auto match = std::sregex_iterator(result.output.begin(), result.output.end(), display); match != std::sregex_iterator(); ++match)
        displays.push_back((*match)[1]);
    ASSERT_EQ(displays.size(), 3u) << result.output;
    EXPECT_EQ(displays[1], displays[0] + "7") << result.output;
    EXPECT_EQ(displays[2], displays[0] + "7") << result.output;
    EXPECT_NE(result.output.find("delivered via accessibility, effect confirmed\n"), std::string::npos) << result.output;
    // Nothing after exit runs.
    EXPECT_EQ(result.output.find("delivered via", result.output.find("delivered via") + 1), std::string::npos) << result.output;

    EXPECT_TRUE(providersOnThisDesktop().empty()) << "the shell's provider outlived it";
}

TEST_F(ObservationE2ETest, ShellErrorsInOneLineLeaveTheSessionOpenAndSetTheExitStatus)
{
    const auto result = shell("bogus\n"
                              "type-text --app gnome-calculator --text 'not closed\n"
                              "click --x 1 --y 1\n"
                              "get-app-state --app no-such-app\n"
                              "list-windows --app gnome-calculator\n");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1);
    for (const auto* message :
        {"unknown verb 'bogus'", "a single quote is not closed", "click needs --app", "app_not_found: app 'no-such-app' not found"})
        EXPECT_NE(result.errorOutput.find(message), std::string::npos) << message << " missing from\n" << result.errorOutput;
    // The session outlived the errors: the last line still ran.
    EXPECT_NE(result.output.find("\"Calculator\""), std::string::npos) << result.output;
    EXPECT_TRUE(providersOnThisDesktop().empty()) << "the shell's provider outlived it";
}

} // namespace
} // namespace orvane
