// An application without accessibility, xterm, through one session of the built provider on a
// private headless desktop: observed as its window with its recognised text (the shell's
// prompt, then a printed line), typed into in the foreground after a second xterm took the
// keyboard focus (the command's file checked on disk), a recognised line clicked, and background
// delivery refused, with the terminal alive afterwards. Beside it, the backend's two answers the
// provider relies on: which process exports accessibility (xterm does not, a zenity dialog does)
// and which window has the keyboard focus.

#include "linux/atspi/atspi_accessibility.hpp"
#include "support/desktop_suite.hpp"
#include "support/file_text.hpp"
#include "support/eventually.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
// The X11 headers last: Xlib's macros break headers included after them.
#include "linux/x11/ewmh_window_server.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;

// Text recognition takes about a second per observation; a loaded machine needs more.
constexpr auto recognitionBound = 20000ms;
using testing::E2EBounds::effectBound;
const std::string shellTitle = "orvane-shell";
const std::string otherTitle = "other-shell";
const std::string dialogTitle = "orvane-dialog";
const std::string printedLine = "window only works";

class WindowOnlyAppE2ETest : public testing::DesktopSuite<WindowOnlyAppE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        if (!startDesktop())
            return;
        desktop_->useInThisProcess();
        // A large monospaced font recognises well; the second terminal, launched last, has the
        // keyboard focus when the tests start.
        const std::vector<std::string> shell{"xterm", "-fa", "DejaVu Sans Mono", "-fs", "14", "-geometry", "60x10", "-T", shellTitle, "-e",
            "env", "PS1=ready> ", "sh"};
        if (!launchApplications({{{"zenity", "--info", "--title=" + dialogTitle, "--text=Accessible"}, dialogTitle}, {shell, shellTitle},
                {{"xterm", "-geometry", "40x8", "-T", otherTitle, "-e", "sh"}, otherTitle}}))
            return;
        // The driver's handshake claims the provider's session, so that hanging up ends the
        // provider also when a test sends nothing.
        (void)startProvider();
    }

    // One request; the result, or the error as "code: message".
    static testing::ProviderAnswer call(const std::string& method, json params)
    {
        params["app"] = "pid:" + std::to_string(pidOf(shellTitle));
        if (!params.contains("includePerception"))
            params["noScreenshot"] = true;
        return providerCall(method, params);
    }

    // Observations with recognised text until one has a region whose text holds `text`; that
    // observation and region, or the last observation and null.
    static std::pair<json, json> observeRegionWith(const std::string& text, const std::string& snapshotId)
    {
        json state;
        json region;
        eventually(recognitionBound, [&] {
            auto [observed, error] = call("getAppState", {{"includePerception", true}, {"noScreenshot", true}, {"snapshotId", snapshotId}});
            state = error.empty() ? observed : json{{"error", error}};
            for (const auto& element : state.value("elements", json::array())) {
                if (element.value("source", "") == "perception" && element.value("name", "").find(text) != std::string::npos) {
                    region = element;
                    return true;
                }
            }
            return false;
        });
        return {state, region};
    }
};

TEST_F(WindowOnlyAppE2ETest, TheTerminalIsSeenByItsTextAndTypedIntoInTheForeground)
{
    // The window is the tree; the prompt is recognised text.
    const auto [first, prompt] = observeRegionWith("ready>", "s00000001");
    ASSERT_FALSE(prompt.is_null()) << first.dump();
    const auto& snapshot = first["snapshot"];
    const auto tree = snapshot.value("treeText", "");
    EXPECT_NE(tree.find("\n\n0 standard window " + shellTitle + "\n1 ocr_text \"ready>"), std::string::npos) << tree;
    EXPECT_EQ(first["elements"][0]["source"], "window");
    EXPECT_EQ(first["perception"]["status"], "ok");

    // The other terminal has the keyboard focus: the provider brings this one forward first.
    const auto shellWindow = snapshot["window"]["id"].get<std::uint64_t>();
    ASSERT_NE(desktop_->activeWindow(), shellWindow);
    const auto file = desktop_->folder() + "/typed.txt";
    // The command does not hold the line it prints, so only the shell's output can show it.
    const auto command = "printf '%s only %s\\n' window works > " + file + "; cat " + file;
    auto [typed, typeError] = call("typeText", {{"text", command}, {"delivery", "foreground"}});
    ASSERT_TRUE(typeError.empty()) << typeError;
    EXPECT_EQ(typed["deliveryPath"], "synthetic") << typed.dump();
    EXPECT_EQ(typed["effect"], "unverifiable") << typed.dump();
    EXPECT_EQ(desktop_->activeWindow(), shellWindow);
    auto [pressed, pressError] = call("pressKey", {{"key", "return"}});
    ASSERT_TRUE(pressError.empty()) << pressError;
    EXPECT_EQ(pressed["deliveryPath"], "synthetic") << pressed.dump();
    EXPECT_TRUE(eventually(effectBound, [&] { return testing::fileText(file) == printedLine + "\n"; })) << testing::fileText(file);

    // The shell printed the line, and a later observation reads it.
    const auto [later, printed] = observeRegionWith(printedLine, "s00000002");
    ASSERT_FALSE(printed.is_null()) << later.dump();
    EXPECT_EQ(printed["name"], printedLine);

    // The recognised line is a click target (a click in a terminal changes nothing to read back).
    const json bounds{{"x", printed["x"]}, {"y", printed["y"]}, {"w", printed["w"]}, {"h", printed["h"]}};
    const auto token = "s00000002:" + std::to_string(printed["index"].get<int>());
    auto [clicked, clickError]
        = call("click", {{"targetSource", "perception"}, {"snapshotId", "s00000002"}, {"elementToken", token}, {"targetBounds", bounds}});
    ASSERT_TRUE(clickError.empty()) << clickError;
    EXPECT_EQ(clicked["deliveryPath"], "synthetic") << clicked.dump();
    EXPECT_EQ(clicked["effect"], "unverifiable") << clicked.dump();
}

TEST_F(WindowOnlyAppE2ETest, BackgroundDeliveryIsRefusedWithTheForegroundRecommended)
{
    auto [typed, error] = call("typeText", {{"text", "exit"}, {"delivery", "background"}});
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(typed["deliveryPath"], "background_native") << typed.dump();
    EXPECT_EQ(typed["effect"], "refused") << typed.dump();
    EXPECT_EQ(typed["escalation"], json::parse(R"({"recommended": "foreground", "reason": "application_without_accessibility"})"));
    auto [pressed, pressError] = call("pressKey", {{"key", "return"}, {"delivery", "background"}});
    ASSERT_TRUE(pressError.empty()) << pressError;
    EXPECT_EQ(pressed["effect"], "refused") << pressed.dump();
    // Nothing reached the shell: the terminal is still there to observe.
    auto [state, observeError] = call("getAppState", {});
    EXPECT_TRUE(observeError.empty()) << observeError;
    EXPECT_EQ(state["snapshot"]["window"]["title"], shellTitle);
    EXPECT_TRUE(desktop_->waitForWindow(shellTitle, 1000ms));
}

TEST_F(WindowOnlyAppE2ETest, TheBackendTellsWhoExportsAccessibilityAndWhichWindowHasTheKeys)
{
    AtspiAccessibility accessibility;
    EXPECT_EQ(accessibility.applicationRegistration(pidOf(shellTitle)), AccessibilityRegistration::notRegistered);
    EXPECT_TRUE(eventually(effectBound,
        [&] { return accessibility.applicationRegistration(pidOf(dialogTitle)) == AccessibilityRegistration::registered; }));

    // The terminal launched last has the keyboard focus, as the window manager says.
    auto connection = X11Connection::open();
    ASSERT_TRUE(connection);
    EwmhWindowServer windows(*connection);
    const auto focus = windows.keyboardFocus();
    ASSERT_TRUE(focus);
    EXPECT_EQ(std::optional<std::uint64_t>(focus->number), desktop_->activeWindow());
    const auto entry = windows.windowEntry(focus->number);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->title, otherTitle);
}

// GTK 4 registers its application a while after its first window shows: asked at once, the
// backend waits for a process that young instead of taking it for one without accessibility
// (which would observe it as a window alone and type into it blind).
TEST_F(WindowOnlyAppE2ETest, AnApplicationJustStartedIsWaitedForWhileItRegisters)
{
    std::string error;
    const pid_t editor = launchApplication(testing::ApplicationCatalogue::textEditor(testing::ApplicationCatalogue::writeDocument(*desktop_,
                                               "young.txt", "young")),
        error);
    ASSERT_GT(editor, 0) << error;
    AtspiAccessibility accessibility;
    EXPECT_EQ(accessibility.applicationRegistration(editor), AccessibilityRegistration::registered);
}

} // namespace
} // namespace orvane
