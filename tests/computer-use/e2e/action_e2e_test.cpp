// Actions through the built provider on a private headless desktop, against a real calculator
// and a page in a real Chromium: 12+7= clicked on the calculator's buttons by element index
// (accessibility) shows 19, and so does 12+7 typed followed by Return; clicks on the page's
// button by element (accessibility), in the foreground (the X server's test input) and in the
// background (events sent to the window) each count on the page; a foreground scroll over the
// list scrolls it. Every request runs in a new provider
// process, so element targets are sent with "allowUncached".

#include "support/desktop_suite.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;

using testing::ApplicationCatalogue::calculatorApp;
using testing::E2EBounds::effectBound;
const std::string browser = "Chromium";

class ActionE2ETest : public testing::DesktopSuite<ActionE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        const auto page = std::filesystem::path(ORVANE_E2E_DATA_DIR) / "action_test_page.html";
        if (!startDesktop())
            return;
        const auto pageBrowser = testing::ApplicationCatalogue::chromium(*desktop_, "file://" + page.string(), "Orvane Action Page");
        if (!launchApplications({pageBrowser, testing::ApplicationCatalogue::calculator()}))
            return;
        waitUntilReady("the page's button or the calculator's keypad", pageBrowser.treeBound, [](std::string&) {
            const auto state = observe();
            const auto keypad = observe(calculatorApp);
            return state && element(*state, "Add one") && keypad && element(*keypad, testing::ApplicationCatalogue::calculatorSevenButton);
        });
    }

    // One request through the client; the answer's result, or the error text.
    static std::pair<nlohmann::json, std::string> call(const std::string& method, nlohmann::json params, const std::string& app = browser)
    {
        params["app"] = app;
        params["noScreenshot"] = true;
        const auto result = testing::runClient(*desktop_, {"call", method, params.dump()});
        if (result.exitCode != 0)
            return {nullptr, result.errorOutput + result.output};
        return {nlohmann::json::parse(result.output, nullptr, false), ""};
    }
    static std::optional<nlohmann::json> observe(const std::string& app = browser)
    {
        auto [state, error] = call("getAppState", nlohmann::json::object(), app);
        if (!error.empty() || state.is_discarded())
            return std::nullopt;
        return state;
    }
    // The first element whose name contains the text.
    static std::optional<nlohmann::json> element(const nlohmann::json& state, const std::string& name)
    {
        for (const auto& candidate : state["elements"]) {
            if (candidate.value("name", "").find(name) != std::string::npos)
                return candidate;
        }
        return std::nullopt;
    }
    // The calculator's display, in a fresh observation each time, waiting (bounded) for it to
    // show `expected`.
    static bool displayShows(const std::string& expected)
    {
        std::string shown;
        const bool showed = testing::eventually(effectBound, [&] {
            if (const auto state = observe(calculatorApp)) {
                for (const auto& candidate : (*state)["elements"]) {
                    // The display is the settable one of its two text areas.
                    const auto traits = candidate.value("traits", nlohmann::json::array());
                    if (candidate.value("role", "") == "text entry area"
                        && std::find(traits.begin(), traits.end(), "settable") != traits.end())
                        shown = candidate.value("value", "");
                }
            }
            return shown == expected;
        });
        if (!showed)
            ADD_FAILURE() << "the calculator shows \"" << shown << "\", not \"" << expected << "\"";
        return showed;
    }
    // An element's centre in window-local points, where coordinate requests aim.
    static std::pair<double, double> centreOf(const nlohmann::json& element)
    {
        return {element["x"].get<double>() + element["w"].get<double>() / 2, element["y"].get<double>() + element["h"].get<double>() / 2};
    }
    // The number after "Count " on the page; -1 when the page shows none.
    static int pageCount(const nlohmann::json& state)
    {
        const auto text = testing::treeTextOf(state);
        const auto at = text.find("Count ");
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 6);
    }
    // The count the page shows, waiting (bounded) for it to reach `expected`.
    static bool countReaches(int expected)
    {
        const auto deadline = std::chrono::steady_clock::now() + effectBound;
        do {
            if (const auto state = observe();
                state && testing::treeTextOf(*state).find("Count " + std::to_string(expected)) != std::string::npos)
                return true;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
};

TEST_F(ActionE2ETest, CalculatorComputesTwelvePlusSevenFromClicksOnItsButtons)
{
    for (const std::string key : {"1", "2", "+", "7", "="}) {
        const auto state = observe(calculatorApp);
        ASSERT_TRUE(state);
        // The keypad's buttons are named by their label twice ("7 7").
        std::optional<nlohmann::json> button;
        for (const auto& candidate : (*state)["elements"]) {
            if (candidate.value("role", "") == "button" && candidate.value("name", "") == key + " " + key)
                button = candidate;
        }
        ASSERT_TRUE(button) << key << "\n" << testing::treeTextOf(*state);
        auto [outcome, error] = call("click", {{"elementIndex", (*button)["index"]}, {"allowUncached", true}}, calculatorApp);
        ASSERT_TRUE(error.empty()) << key << ": " << error;
        EXPECT_EQ(outcome["deliveryPath"], "accessibility") << key;
        EXPECT_EQ(outcome["action"]["actionName"], "AXPress") << key;
    }
    // The calculator updates its display a moment after the last press.
    const auto deadline = std::chrono::steady_clock::now() + effectBound;
    std::string text;
    do {
        if (const auto state = observe(calculatorApp))
            text = testing::treeTextOf(*state);
        if (text.find("19") != std::string::npos)
            break;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_NE(text.find("19"), std::string::npos) << text;
}

// Typed into the calculator. With the default delivery the text is written into the display,
// which has the focus, through accessibility and read back from it. GTK 4 ignores clicks sent to its
// window, so a background click is unverifiable with the foreground recommended; the foreground
// keys then compute 12+7 (Return is unverifiable: only the calculator knows what it should do).
TEST_F(ActionE2ETest, CalculatorComputesTwelvePlusSevenFromTypedTextAndAKey)
{
    const auto clear = [&] {
        auto [cleared, clearError] = call("pressKey", {{"key", "escape"}, {"delivery", "foreground"}}, calculatorApp);
        EXPECT_TRUE(clearError.empty()) << clearError;
        return displayShows("");
    };
    ASSERT_TRUE(clear());

    auto [written, writeError] = call("typeText", {{"text", "12+7"}}, calculatorApp);
    ASSERT_TRUE(writeError.empty()) << writeError;
    EXPECT_EQ(written["deliveryPath"], "accessibility") << written.dump();
    EXPECT_EQ(written["effect"], "confirmed");
    EXPECT_EQ(written["effectDetail"]["actualPreview"], "12+7");
    EXPECT_TRUE(displayShows("12+7"));
    ASSERT_TRUE(clear());
    // A click sent to the window at a key's centre is ignored.
    const auto keypad = observe(calculatorApp);
    ASSERT_TRUE(keypad);
    const auto seven = element(*keypad, "7 7");
    ASSERT_TRUE(seven);
    const auto [x, y] = centreOf(*seven);
    auto [clicked, clickError] = call("click", {{"x", x}, {"y", y}, {"delivery", "background"}}, calculatorApp);
    ASSERT_TRUE(clickError.empty()) << clickError;
    EXPECT_EQ(clicked["deliveryPath"], "background_native") << clicked.dump();
    EXPECT_EQ(clicked["effect"], "unverifiable");
    EXPECT_EQ(clicked["effectDetail"]["reason"], "background_click_unverified");
    EXPECT_EQ(clicked["escalation"], nlohmann::json({{"recommended", "foreground"}, {"reason", "macos_view_requires_key_window"}}));
    EXPECT_TRUE(displayShows(""));

    auto [typed, typeError] = call("typeText", {{"text", "12+7"}, {"delivery", "foreground"}}, calculatorApp);
    ASSERT_TRUE(typeError.empty()) << typeError;
    EXPECT_EQ(typed["deliveryPath"], "synthetic") << typed.dump();
    ASSERT_TRUE(displayShows("12+7"));
    auto [pressed, pressError] = call("pressKey", {{"key", "return"}, {"delivery", "foreground"}}, calculatorApp);
    ASSERT_TRUE(pressError.empty()) << pressError;
    EXPECT_EQ(pressed["deliveryPath"], "synthetic") << pressed.dump();
    EXPECT_TRUE(displayShows("19"));
}

// A web button is pressed through accessibility by element; at its coordinates, foreground
// events and background events (which Chromium, unlike GTK, accepts from another client) click
// it too. The page's counter shows every click.
TEST_F(ActionE2ETest, ClicksOnThePageByElementInTheForegroundAndInTheBackground)
{
    const auto state = observe();
    ASSERT_TRUE(state);
    const auto button = element(*state, "Add one");
    ASSERT_TRUE(button);
    int count = pageCount(*state);
    ASSERT_GE(count, 0) << testing::treeTextOf(*state);

    auto [byElement, error] = call("click", {{"elementIndex", (*button)["index"]}, {"allowUncached", true}});
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(byElement["deliveryPath"], "accessibility") << byElement["action"].dump();
    EXPECT_EQ(byElement["action"]["actionName"], "AXPress");
    EXPECT_TRUE(countReaches(++count));

    const auto [x, y] = centreOf(*button);
    auto [foreground, foregroundError] = call("click", {{"x", x}, {"y", y}, {"delivery", "foreground"}});
    ASSERT_TRUE(foregroundError.empty()) << foregroundError;
    EXPECT_EQ(foreground["deliveryPath"], "synthetic");
    EXPECT_TRUE(countReaches(++count)) << foreground.dump(2);

    auto [background, backgroundError] = call("click", {{"x", x}, {"y", y}, {"delivery", "background"}});
    ASSERT_TRUE(backgroundError.empty()) << backgroundError;
    EXPECT_EQ(background["deliveryPath"], "background_native");
    EXPECT_TRUE(countReaches(++count)) << background.dump(2);
}

// A <select> shows its chosen option as its value (its text is only its list's placeholder
// character). Chromium's web fields offer no editable text: "setValue" selects the field's text
// and types the value over it, which the page sees (it puts the field's text in its title).
// Chromium takes typed keys in the foreground only: in the background they are unverifiable
// and the foreground is recommended.
TEST_F(ActionE2ETest, ASelectShowsItsChoiceAndAWebFieldTakesAValue)
{
    const auto state = observe();
    ASSERT_TRUE(state);
    const auto text = testing::treeTextOf(*state);
    EXPECT_NE(text.find(" combo box Fruit, Value: Banana\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\xEF\xBF\xBC"), std::string::npos) << "an object replacement character shows:\n" << text;
    EXPECT_EQ(text.find("Cherry"), std::string::npos) << "the closed list's options show:\n" << text;

    const auto note = element(*state, "Note");
    ASSERT_TRUE(note);
    auto [background, backgroundError]
        = call("setValue", {{"elementIndex", (*note)["index"]}, {"value", "carol"}, {"allowUncached", true}, {"delivery", "background"}});
    ASSERT_TRUE(backgroundError.empty()) << backgroundError;
    EXPECT_EQ(background["action"]["effect"], "unverifiable") << background["action"].dump();
    EXPECT_EQ(background["action"]["escalation"]["recommended"], "foreground") << background["action"].dump();
    for (const std::string value : {"alice", "bob"}) {
        auto [outcome, error]
            = call("setValue", {{"elementIndex", (*note)["index"]}, {"value", value}, {"allowUncached", true}, {"delivery", "foreground"}});
        ASSERT_TRUE(error.empty()) << error;
        EXPECT_EQ(outcome["action"]["effect"], "confirmed") << outcome["action"].dump();
        EXPECT_EQ(outcome["action"]["effectDetail"]["actualPreview"], value) << outcome["action"].dump();
        EXPECT_TRUE(desktop_->waitForWindow("Orvane Action Page, note " + value, effectBound)) << value << " never reached the page";
    }
}

TEST_F(ActionE2ETest, ScrollOverTheListScrollsIt)
{
    const auto state = observe();
    ASSERT_TRUE(state);
    const auto list = element(*state, "Line 1");
    ASSERT_TRUE(list);
    const double x = (*list)["x"].get<double>() + 20;
    const double y = (*list)["y"].get<double>() + 10;
    auto [outcome, error] = call("scroll", {{"x", x}, {"y", y}, {"direction", "down"}, {"delivery", "foreground"}});
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(outcome["deliveryPath"], "synthetic");
    const auto deadline = std::chrono::steady_clock::now() + effectBound;
    bool scrolled = false;
    while (!scrolled && std::chrono::steady_clock::now() < deadline) {
        const auto after = observe();
        scrolled = after && testing::treeTextOf(*after).find("Scrolled yes") != std::string::npos;
        if (!scrolled)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(scrolled);
}

} // namespace
} // namespace orvane
