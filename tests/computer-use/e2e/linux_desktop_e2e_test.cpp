// Real applications nobody here wrote, on a private headless desktop: "listApps" through the
// built provider and client lists them with their .desktop names and ids, and the AT-SPI
// backend with the tree renderer gives the lines a person would recognise for a calculator,
// a text editor and a form, and none for what does not show.

#include "core/snapshot/tree_renderer.hpp"
#include "linux/atspi/atspi_accessibility.hpp"
#include "support/desktop_suite.hpp"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

// The X11 headers last: Xlib's macros (None, Bool, Status) break headers included after them.
#include "linux/apps/linux_workspace.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;

using testing::E2EBounds::treeBound;

class LinuxDesktopTest : public testing::DesktopSuite<LinuxDesktopTest> {
protected:
    static void SetUpTestSuite()
    {
        if (!startDesktop())
            return;
        // The backend in this process talks to the desktop's buses.
        desktop_->useInThisProcess();
        using namespace testing::ApplicationCatalogue;
        if (!launchApplications({
                calculator().named("gnome-calculator"),
                mousepad(writeDocument(*desktop_, "notes.txt", "milk, eggs")).named("mousepad"),
                {{"zenity", "--forms", "--title=Sign in", "--add-entry=User", "--add-password=Password"}, "Sign in", "zenity"},
                textEditor().named("gnome-text-editor"),
            }))
            return;
        (void)openBackends();
    }

    static nlohmann::json call(const std::string& method, const std::string& params = "{}")
    {
        const auto result = testing::runClient(*desktop_, {"call", method, params});
        EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
        return nlohmann::json::parse(result.output, nullptr, false);
    }

    // The rendered lines of the app's first window, waiting (bounded) until `expected` shows up.
    static std::vector<std::string> render(const std::string& program, const std::string& expected)
    {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + treeBound;
        do {
            const auto windows = backends_->windowsOf(pidOf(program));
            if (!windows.empty()) {
                lines = backends_->render(windows.front());
                for (const auto& line : lines) {
                    if (line.find(expected) != std::string::npos)
                        return lines;
                }
            }
            std::this_thread::sleep_for(200ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return lines;
    }
};

using testing::RenderedLines::hasLine;
using testing::RenderedLines::joined;

TEST_F(LinuxDesktopTest, ListAppsNamesTheRunningAppsWithDesktopNamesAndIds)
{
    const auto answer = call("listApps");
    ASSERT_TRUE(answer.contains("apps")) << answer.dump();
    std::map<std::string, nlohmann::json> byName;
    for (const auto& app : answer["apps"]) {
        byName[app["name"]] = app;
        EXPECT_TRUE(app["isRunning"].get<bool>());
        EXPECT_TRUE(app["lastUsedAt"].is_null());
        EXPECT_GT(app["pid"].get<int>(), 0);
    }
    ASSERT_TRUE(byName.contains("Calculator")) << answer.dump();
    EXPECT_EQ(byName["Calculator"]["bundleId"], "org.gnome.Calculator");
    EXPECT_EQ(byName["Calculator"]["pid"], pidOf("gnome-calculator"));
    ASSERT_TRUE(byName.contains("Mousepad")) << answer.dump();
    EXPECT_EQ(byName["Mousepad"]["bundleId"], "org.xfce.mousepad");
    ASSERT_TRUE(byName.contains("zenity")) << answer.dump();
    EXPECT_TRUE(byName["zenity"]["bundleId"].is_null());
    // The window manager and the desktop's services own no managed window.
    EXPECT_FALSE(byName.contains("openbox"));
}

TEST_F(LinuxDesktopTest, AnAppLookedUpByItsProcessIsTheOneTheListingDescribes)
{
    LinuxWorkspace workspace;
    const auto listed = workspace.runningApplications();
    for (const char* program : {"gnome-calculator", "mousepad", "zenity"}) {
        SCOPED_TRACE(program);
        const auto pid = pidOf(program);
        const auto inList = std::find_if(listed.begin(), listed.end(), [pid](const RunningApplication& app) { return app.pid == pid; });
        ASSERT_NE(inList, listed.end());
        EXPECT_EQ(workspace.applicationWithProcessIdentifier(pid), *inList);
    }
    EXPECT_EQ(workspace.applicationWithProcessIdentifier(std::numeric_limits<std::int32_t>::max()), std::nullopt);
}

TEST_F(LinuxDesktopTest, CalculatorButtonsAreButtonLinesWithTheirLabels)
{
    const auto lines = render("gnome-calculator", " button 7");
    EXPECT_EQ(lines.front().rfind("0 standard window Calculator", 0), 0u) << joined(lines);
    for (const std::string label : {" button 7", " button 0", " button +", " button ="})
        EXPECT_TRUE(hasLine(lines, label)) << label << "\n" << joined(lines);
}

TEST_F(LinuxDesktopTest, EditorTextAreaShowsItsTextAsValue)
{
    const auto lines = render("mousepad", "milk, eggs");
    EXPECT_TRUE(hasLine(lines, "text entry area (settable) milk, eggs")) << joined(lines);
}

// GTK 3 keeps the items of a closed menu visible, though not showing: the menus show, their items
// do not.
TEST_F(LinuxDesktopTest, ClosedMenusShowWithoutTheirItems)
{
    const auto lines = render("mousepad", "milk, eggs");
    EXPECT_TRUE(hasLine(lines, " menu bar")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, " menu File")) << joined(lines);
    EXPECT_FALSE(hasLine(lines, " menu item ")) << joined(lines);
}

// GTK 4 names a widget without a label by its class ("GtkMenuButton", "AdwGizmo"): no name shows
// like that, and a button so named shows its description instead. Its collapsed info bars (a
// failed load's "Could Not Open File" with its buttons) do not show.
TEST_F(LinuxDesktopTest, Gtk4ShowsNoClassNamesAndNoCollapsedBars)
{
    const auto calculator = render("gnome-calculator", " button 7");
    EXPECT_TRUE(hasLine(calculator, " button Pi [Ctrl+P]")) << joined(calculator);
    const auto editor = render("gnome-text-editor", " button New tab");
    EXPECT_TRUE(hasLine(editor, " text entry area")) << joined(editor);
    for (const auto& lines : {calculator, editor}) {
        for (const std::string className : {" Gtk", " Adw", "EditorInfoBar", "EditorPage"})
            EXPECT_FALSE(hasLine(lines, className)) << className << "\n" << joined(lines);
    }
    for (const std::string hidden : {"Could Not Open File", "Retry", "Discard"})
        EXPECT_FALSE(hasLine(editor, hidden)) << hidden << "\n" << joined(editor);
}

// GTK 4 keeps the showing state only for its windows: the search for the focused object goes
// down through what is visible there, and finds the editor's text view, which has the focus.
TEST_F(LinuxDesktopTest, TheFocusedTextViewOfAGtk4EditorIsFound)
{
    ASSERT_FALSE(render("gnome-text-editor", " text entry area").empty());
    auto& service = backends_->accessibility();
    const auto focused = service.copyAttributeValue(service.applicationElement(pidOf("gnome-text-editor")), "AXFocusedUIElement");
    const auto* element = focused.value ? std::get_if<Element>(&*focused.value) : nullptr;
    ASSERT_TRUE(element) << "no focused element";
    const auto role = service.copyAttributeValue(*element, "AXRole");
    EXPECT_EQ(role.value && std::holds_alternative<std::string>(*role.value) ? std::get<std::string>(*role.value) : "", "AXTextArea");
}

TEST_F(LinuxDesktopTest, FormFieldsAreLabelledAndThePasswordRedacted)
{
    const auto lines = render("zenity", "[redacted]");
    EXPECT_TRUE(hasLine(lines, "[redacted]")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, "User")) << joined(lines);
}

} // namespace
} // namespace orvane
