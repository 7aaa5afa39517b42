// What the action code asks of the AT-SPI backend, against real applications on a private
// headless desktop: the focused element (from focus events, and without them), the element
// under a point, window numbers and raising, action names, text selection in UTF-16 units, and
// the writes of "AXFocused", "AXSelected" and "AXValue" read back from the applications themselves. The calculator is
// GTK 4, whose extents are window-relative; the editor, the forms and the list are GTK 3; a
// local page in Chromium stands for the browsers.

#include "linux/atspi/atspi_accessibility.hpp"
#include "linux/atspi/atspi_replies.hpp"
#include "linux/runtime/glib_handles.hpp"
#include "linux/runtime/glib_main_loop.hpp"
#include "support/accessibility_value.hpp"
#include "support/desktop_suite.hpp"
#include "support/eventually.hpp"

#include <atspi/atspi-constants.h>
#include <fstream>
#include <gio/gio.h>
#include <functional>
#include <limits>
#include <gtest/gtest.h>
#include <thread>
#include <tuple>
// The X11 headers last: Xlib's macros (None, Bool, Status) break headers included after them.
#include "linux/x11/ewmh_window_server.hpp"
#include "linux/x11/x11_connection.hpp"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::valueAs;

using testing::E2EBounds::effectBound;
using testing::E2EBounds::treeBound;

// The page beside this file.
const std::string testPage = std::string(ORVANE_E2E_DATA_DIR) + "/chromium_test_page.html";
// "milk 😀 eggs": the emoji is one AT-SPI character and two UTF-16 units.
const std::string notesText = "milk \xF0\x9F\x98\x80 eggs";

class AtspiActionsTest : public testing::DesktopSuite<AtspiActionsTest> {
protected:
    static void SetUpTestSuite()
    {
        if (!startDesktop())
            return;
        desktop_->useInThisProcess();
        using namespace testing::ApplicationCatalogue;
        if (!launchApplications({
                calculator(),
                mousepad(writeDocument(*desktop_, "notes.txt", notesText)),
                {{"zenity", "--forms", "--title=Sign in", "--add-entry=User", "--add-entry=Town"}, "Sign in"},
                {{"zenity", "--scale", "--title=Level", "--value=30"}, "Level"},
                {{"zenity", "--list", "--title=Fruit", "--column=Name", "apple", "banana", "cherry"}, "Fruit"},
                chromium(*desktop_, "file://" + testPage, "Orvane Test Page"),
            }))
            return;
        // Focus events arrive on the default main context, as in the provider.
        (void)openBackends({.accessibilityWindows = testing::LinuxBackendsOptions::WindowServing::numbersAndActivation,
            .parts = {testing::LinuxBackendsOptions::Part::mainLoop}});
    }

    static Element application(const std::string& title) { return backends_->accessibility().applicationElement(pidOf(title)); }

    static ElementList children(const Element& element)
    {
        return valueAs<ElementList>(backends_->accessibility().copyAttributeValue(element, "AXChildren")).value_or(ElementList{});
    }
    static std::string text(const Element& element, const char* name)
    {
        return valueAs<std::string>(backends_->accessibility().copyAttributeValue(element, name)).value_or("");
    }

    // The first element of the app's first window (depth first) that `matches`, waiting (bounded)
    // until the app has exported it.
    static Element find(const std::string& title, const std::function<bool(const Element&)>& matches)
    {
        Element result;
        eventually(treeBound, [&] {
            const auto windows = valueAs<ElementList>(backends_->accessibility().copyAttributeValue(application(title), "AXWindows"));
            if (!windows || windows->empty())
                return false;
            std::vector<Element> pending = {windows->front()};
            for (int visited = 0; !pending.empty() && visited < 2000; ++visited) {
                const Element element = pending.back();
                pending.pop_back();
                if (matches(element)) {
                    result = element;
                    return true;
                }
                auto below = children(element);
                pending.insert(pending.end(), below.rbegin(), below.rend());
            }
            return false;
        });
        return result;
    }
    static Element findRole(const std::string& title, const std::string& role, const std::string& name = {})
    {
        return find(title, [&](const Element& element) {
            return text(element, "AXRole") == role
                && (name.empty() || text(element, "AXTitle") == name || text(element, "AXDescription") == name
                    || text(element, "AXValue") == name);
        });
    }
    // The form's entries have no names of their own (their labels are separate texts): the
    // n-th text field, in tree order.
    static Element textField(const std::string& title, int position)
    {
        int seen = 0;
        return find(title, [&](const Element& element) {
            const auto role = text(element, "AXRole");
            // Every search starts over at the window.
            if (role == "AXWindow")
                seen = 0;
            return role == "AXTextField" && seen++ == position;
        });
    }
    static Element window(const std::string& title) { return findRole(title, "AXWindow"); }
    static std::optional<Rect> frame(const Element& element)
    {
        const auto position = valueAs<Point>(backends_->accessibility().copyAttributeValue(element, "AXPosition"));
        const auto size = valueAs<Size>(backends_->accessibility().copyAttributeValue(element, "AXSize"));
        if (!position || !size)
            return std::nullopt;
        return Rect{*position, *size};
    }
    static std::vector<std::string> actions(const Element& element)
    {
        return backends_->accessibility().copyActionNames(element).value.value_or(std::vector<std::string>{});
    }
    // The window numbers of the desktop, front to back.
    static std::vector<std::uint32_t> stacking()
    {
        std::vector<std::uint32_t> numbers;
        for (const auto& entry :
            backends_->windowServer().windowList(WindowListOption::onScreenOnly).value_or(std::vector<WindowServerEntry>{})) {
            if (entry.number && entry.layer == 0)
                numbers.push_back(*entry.number);
        }
        return numbers;
    }
    static std::optional<WindowServerEntry> managedWindow(const std::string& title)
    {
        for (const auto& entry :
            backends_->windowServer().windowList(WindowListOption::allWindows).value_or(std::vector<WindowServerEntry>{})) {
            if (entry.ownerPid == pidOf(title))
                return entry;
        }
        return std::nullopt;
    }
};

TEST_F(AtspiActionsTest, WindowsCarryTheirManagedWindowNumber)
{
    for (const std::string title : {"Calculator", "notes.txt", "Sign in", "Orvane Test Page"}) {
        const auto element = window(title);
        ASSERT_FALSE(element.isEmpty()) << title;
        const auto managed = managedWindow(title);
        ASSERT_TRUE(managed) << title;
        EXPECT_EQ(valueAs<std::int64_t>(backends_->accessibility().copyAttributeValue(element, "AXWindowNumber")),
            static_cast<std::int64_t>(*managed->number))
            << title;
        const auto names = backends_->accessibility().copyAttributeNames(element).value.value_or(std::vector<std::string>{});
        EXPECT_NE(std::find(names.begin(), names.end(), "AXWindowNumber"), names.end()) << title;
        // No toolkit exports a raise action; the window manager raises numbered windows.
        const auto windowActions = actions(element);
        EXPECT_EQ(std::count(windowActions.begin(), windowActions.end(), "AXRaise"), 1) << title;
    }
    // Not a window: no number, nothing to raise.
    const auto button = findRole("Calculator", "AXButton", "7 7");
    EXPECT_EQ(backends_->accessibility().copyAttributeValue(button, "AXWindowNumber").result, AccessibilityResult::noValue);
    EXPECT_EQ(actions(button), std::vector<std::string>{"AXPress"});
    EXPECT_EQ(backends_->accessibility().performAction(button, "AXRaise"), AccessibilityResult::failure);
    // Without an activation service windows offer no raise.
    AtspiAccessibility withoutActivation(AtspiAccessibility::PrefetchMode::enabled, &backends_->windowServer());
    const auto names = withoutActivation.copyActionNames(window("Calculator")).value.value_or(std::vector<std::string>{});
    EXPECT_EQ(std::find(names.begin(), names.end(), "AXRaise"), names.end());
    EXPECT_EQ(withoutActivation.performAction(window("Calculator"), "AXRaise"), AccessibilityResult::failure);
}

TEST_F(AtspiActionsTest, RaiseWindowPutsItInFrontWithoutActivatingItsApplication)
{
    const auto editor = managedWindow("notes.txt");
    const auto calculator = managedWindow("Calculator");
    ASSERT_TRUE(editor && calculator);
    backends_->windowServer().activateAllWindows(pidOf("Calculator"), calculator->number);
    ASSERT_TRUE(eventually(effectBound, [&] { return !stacking().empty() && stacking().front() == *calculator->number; }));
    EXPECT_EQ(backends_->accessibility().performAction(window("notes.txt"), "AXRaise"), AccessibilityResult::success);
    EXPECT_TRUE(eventually(effectBound, [&] { return !stacking().empty() && stacking().front() == *editor->number; }));
    // The calculator keeps the focus.
    EXPECT_EQ(valueAs<bool>(backends_->accessibility().copyAttributeValue(window("Calculator"), "AXMain")), true);
    EXPECT_EQ(valueAs<bool>(backends_->accessibility().copyAttributeValue(window("notes.txt"), "AXMain")), false);
}

// What the toolkits export: GTK 3's GetActions lists localised names ("Click") beside GetName's
// "click"; Chromium's lists two entries with empty names for every web element, while GetName
// gives its verb ("press", "click", "jump", or the generic "doDefault") and "showContextMenu".
// The reader names actions by GetName, so both map to the vocabulary.
TEST_F(AtspiActionsTest, ActionNamesAreTheToolkitsOwnNames)
{
    const auto ok = findRole("Sign in", "AXButton", "OK");
    ASSERT_FALSE(ok.isEmpty());
    EXPECT_EQ(actions(ok), std::vector<std::string>{"AXPress"});
    const auto webButton = findRole("Orvane Test Page", "AXButton", "Sign in");
    ASSERT_FALSE(webButton.isEmpty());
    EXPECT_EQ(actions(webButton), (std::vector<std::string>{"AXPress", "AXShowMenu"}));
    const auto link = findRole("Orvane Test Page", "AXLink", "Section 3");
    ASSERT_FALSE(link.isEmpty());
    const auto linkActions = actions(link);
    EXPECT_NE(std::find(linkActions.begin(), linkActions.end(), "AXPress"), linkActions.end());
    // A heading has no verb of its own: only the context menu.
    const auto heading = findRole("Orvane Test Page", "AXHeading", "Orvane Test Page");
    ASSERT_FALSE(heading.isEmpty());
    EXPECT_EQ(actions(heading), std::vector<std::string>{"AXShowMenu"});
}

TEST(AtspiActionNameTest, MapsToolkitNamesToTheVocabulary)
{
    const std::pair<std::string, std::string> cases[] = {
        {"click", "AXPress"},
        {"press", "AXPress"},
        {"activate", "AXPress"},
        {"toggle", "AXPress"},
        {"jump", "AXPress"},
        {"open", "AXPress"},
        {"expand or contract", "AXPress"},
        {"select", "AXPress"},
        {"Click", "AXPress"},
        {"menu", "AXShowMenu"},
        {"showMenu", "AXShowMenu"},
        {"popup", "AXShowMenu"},
        {"showContextMenu", "AXShowMenu"},
        {"scroll up", "AXScrollUp"},
        {"customAction", "AXCustomAction"},
    };
    for (const auto& [atspi, expected] : cases)
        EXPECT_EQ(AtspiAccessibility::actionName(atspi), expected) << atspi;
}

// A localised name that already maps to a pressing or menu action saves its GetName call; any
// other (empty in Chromium, translated, or unknown) is asked for the toolkit's own name.
TEST(AtspiActionNameTest, OnlyUnrecognisedLocalisedNamesAreAskedAgain)
{
    const std::pair<std::string, bool> cases[] = {
        {"Click", false},
        {"press", false},
        {"Show menu", false},
        {"", true},
        {"Klicken", true},
        {"Scroll up", true},
    };
    for (const auto& [localized, asked] : cases)
        EXPECT_EQ(AtspiAccessibility::needsActionName(localized), asked) << localized;
}

// Pressing a calculator button (GTK 4) answers once the digit is in the display, so the
// observation after the press shows it.
TEST_F(AtspiActionsTest, PressOfAGtk4ButtonAnswersAfterItsEffect)
{
    const auto seven = findRole("Calculator", "AXButton", "7 7");
    const auto display = findRole("Calculator", "AXTextArea");
    ASSERT_FALSE(seven.isEmpty());
    ASSERT_FALSE(display.isEmpty());
    const auto before = text(display, "AXValue");
    ASSERT_EQ(backends_->accessibility().performAction(seven, "AXPress"), AccessibilityResult::success);
    EXPECT_EQ(text(display, "AXValue"), before + "7");
}

TEST_F(AtspiActionsTest, Gtk4WindowAndElementFramesAreOnTheScreen)
{
    const auto calculatorWindow = window("Calculator");
    const auto managed = managedWindow("Calculator");
    ASSERT_TRUE(managed && managed->bounds);
    const auto windowFrame = frame(calculatorWindow);
    ASSERT_TRUE(windowFrame);
    EXPECT_NE(managed->bounds->origin, (Point{0, 0})) << "the window manager placed the calculator at the origin; nothing to test";
    // GTK 4 draws its window 5 pixels inside the managed one on every side (measured).
    EXPECT_EQ(windowFrame->origin, (Point{managed->bounds->origin.x + 5, managed->bounds->origin.y + 5}));
    EXPECT_EQ(windowFrame->size, (Size{managed->bounds->size.width - 10, managed->bounds->size.height - 10}));
    // A button lies inside its window, not near the screen's corner.
    const auto seven = frame(findRole("Calculator", "AXButton", "7 7"));
    ASSERT_TRUE(seven);
    EXPECT_TRUE(managed->bounds->contains(seven->origin)) << seven->origin.x << "," << seven->origin.y;
}

TEST(AtspiRepliesTest, ExtentsWithoutAPlaceAreAbsent)
{
    constexpr gint32 lowest = std::numeric_limits<gint32>::min();
    struct Case {
        const char* what;
        gint32 x, y, width, height;
        std::optional<Rect> expected;
    };
    const Case cases[] = {
        {"a place on the screen", 10, 20, 30, 40, Rect{{10, 20}, {30, 40}}},
        {"left of and above the screen", -5, -7, 3, 4, Rect{{-5, -7}, {3, 4}}},
        {"an empty element", 10, 20, 0, 0, Rect{{10, 20}, {0, 0}}},
        {"ATK's unknown extents", -1, -1, -1, -1, std::nullopt},
        {"a negative width", 0, 0, -1, 5, std::nullopt},
        {"GTK 3's widget that is not on screen", lowest, lowest, 1, 1, std::nullopt},
        {"only one coordinate lowest", 10, lowest, 1, 1, std::nullopt},
    };
    for (const auto& row : cases) {
        OwnedVariant reply(g_variant_ref_sink(g_variant_new("((iiii))", row.x, row.y, row.width, row.height)));
        EXPECT_EQ(AtspiReplies::extents(reply.get()), row.expected) << row.what;
    }
}

// GTK 3 keeps a closed menu's items visible but not showing, without a place on the screen: they
// are no children of the menu until it opens.
TEST_F(AtspiActionsTest, ItemsOfAClosedMenuAreLeftOutUntilItOpens)
{
    const auto menu = findRole("notes.txt", "AXMenu", "File");
    ASSERT_FALSE(menu.isEmpty());
    EXPECT_TRUE(children(menu).empty()) << "the closed menu lists " << children(menu).size() << " children";
    // GTK pads a menu item's name with spaces where its shortcut goes.
    const auto quitItem = [&] {
        for (const auto& child : children(menu)) {
            if (text(child, "AXTitle").starts_with("Quit"))
                return child;
        }
        return Element();
    };
    ASSERT_EQ(backends_->accessibility().performAction(menu, "AXPress"), AccessibilityResult::success);
    Element item;
    EXPECT_TRUE(eventually(treeBound, [&] { return !(item = quitItem()).isEmpty(); })) << "the open menu shows no Quit item";
    if (!item.isEmpty()) {
        EXPECT_TRUE(frame(item)) << "an open menu's item has no place on the screen";
    }
    // Escape closes it, and its items go with it.
    backends_->x11().use([](Display* display, X11Connection::ErrorTrap&) {
        const auto keycode = XKeysymToKeycode(display, XK_Escape);
        XTestFakeKeyEvent(display, keycode, True, CurrentTime);
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        XSync(display, False);
    });
    EXPECT_TRUE(eventually(treeBound, [&] { return children(menu).empty(); })) << "the menu stayed open";
}

TEST_F(AtspiActionsTest, ElementAtPositionIsTheDeepestElementOfTheTopmostWindow)
{
    const auto systemWide = backends_->accessibility().systemWideElement();
    const std::pair<std::string, std::string> targets[] = {{"Calculator", "7 7"}, {"Fruit", "banana"}, {"Orvane Test Page", "Sign in"}};
    for (const auto& target : targets) {
        const auto expected = find(target.first, [&](const Element& element) {
            const auto role = text(element, "AXRole");
            return (role == "AXButton" || role == "AXCell") && text(element, "AXTitle") == target.second;
        });
        ASSERT_FALSE(expected.isEmpty()) << target.second;
        const auto area = frame(expected);
        ASSERT_TRUE(area) << target.second;
        // Bring the app's window to the front so that nothing covers the element.
        ASSERT_TRUE(managedWindow(target.first));
        backends_->windowServer().activateAllWindows(pidOf(target.first), managedWindow(target.first)->number);
        const Point middle{area->origin.x + area->size.width / 2, area->origin.y + area->size.height / 2};
        Element hit;
        eventually(effectBound, [&] {
            const auto reply = backends_->accessibility().copyElementAtPosition(systemWide, middle);
            hit = reply.value.value_or(Element());
            // The hit may be the element or something inside it (a button's label).
            for (Element current = hit; !current.isEmpty();
                 current = valueAs<Element>(backends_->accessibility().copyAttributeValue(current, "AXParent")).value_or(Element())) {
                if (current == expected)
                    return true;
            }
            return false;
        });
        EXPECT_FALSE(hit.isEmpty()) << target.second;
        EXPECT_EQ(backends_->accessibility().pid(hit).value, pidOf(target.first)) << target.second;
    }
    // Outside every window there is nothing (openbox draws no desktop window).
    EXPECT_EQ(backends_->accessibility().copyElementAtPosition(systemWide, Point{1279, 799}).result, AccessibilityResult::noValue);
}

TEST_F(AtspiActionsTest, FocusedElementFollowsFocusAndItsEvents)
{
    const auto user = textField("Sign in", 0);
    const auto town = textField("Sign in", 1);
    ASSERT_FALSE(user.isEmpty());
    ASSERT_FALSE(town.isEmpty());
    backends_->windowServer().activateAllWindows(pidOf("Sign in"), managedWindow("Sign in")->number);
    // Once the form is active the focus is somewhere in it, often on a field already: a field
    // that has the focus gains nothing and sends no event, so that one goes last.
    const auto focusedElement
        = [&] { return valueAs<Element>(backends_->accessibility().copyAttributeValue(application("Sign in"), "AXFocusedUIElement")); };
    ASSERT_TRUE(eventually(effectBound, [&] { return focusedElement().has_value(); })) << "the activated form has no focused element";
    const bool townFirst = focusedElement() != town;
    for (const auto& field : {townFirst ? town : user, townFirst ? user : town}) {
        ASSERT_EQ(backends_->accessibility().isAttributeSettable(field, "AXFocused").value, true);
        const auto eventsBefore = backends_->accessibility().focusEventCount();
        EXPECT_EQ(backends_->accessibility().setAttributeValue(field, "AXFocused", AccessibilityValue(true)), AccessibilityResult::success);
        EXPECT_TRUE(eventually(effectBound,
            [&] { return valueAs<bool>(backends_->accessibility().copyAttributeValue(field, "AXFocused")) == true; }));
        EXPECT_TRUE(eventually(effectBound, [&] { return backends_->accessibility().focusEventCount() > eventsBefore; }))
            << "no focus event arrived for the " << (field == town ? "town" : "user") << " field";
        // The old field's "lost" event may come before the new one's "gained": wait for the last.
        EXPECT_TRUE(eventually(effectBound, [&] { return focusedElement() == field; }));
        EXPECT_TRUE(eventually(effectBound, [&] {
            return valueAs<Element>(backends_->accessibility().copyAttributeValue(backends_->accessibility().systemWideElement(),
                       "AXFocusedUIElement"))
                == field;
        }));
    }
}

// An application on the accessibility bus whose field says it holds the focus although its
// window is not the active one, as Chromium's page fields do after another window is activated.
class InactiveFocusHolder {
public:
    static constexpr const char* windowPath = "/org/a11y/atspi/accessible/window";
    static constexpr const char* fieldPath = "/org/a11y/atspi/accessible/field";

    bool connect()
    {
        bus_ = AtspiAccessibility::openAccessibilityBus();
        if (!bus_)
            return false;
        info_.reset(g_dbus_node_info_new_for_xml(R"xml(<node><interface name="org.a11y.atspi.Accessible">
            <method name="GetState"><arg type="au" direction="out"/></method>
            <property name="Parent" type="(so)" access="read"/></interface></node>)xml",
            nullptr));
        static const GDBusInterfaceVTable vtable = {answerCall, parentOf, nullptr, {}};
        for (const char* path : {windowPath, fieldPath}) {
            if (g_dbus_connection_register_object(bus_.get(), path, info_->interfaces[0], &vtable, nullptr, nullptr, nullptr) == 0)
                return false;
        }
        return true;
    }
    // The field announces that it gained the focus.
    void announceFocus()
    {
        g_dbus_connection_emit_signal(bus_.get(), nullptr, fieldPath, "org.a11y.atspi.Event.Object", "StateChanged",
            g_variant_new("(siiva{sv})", "focused", 1, 0, g_variant_new_int32(0), nullptr), nullptr);
        g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
    }
    ~InactiveFocusHolder()
    {
        if (bus_)
            g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
    }

private:
    struct InfoRelease {
        void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
    };

    // The field is focused and showing; the window is showing but not active.
    static void answerCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*, GVariant*,
        GDBusMethodInvocation* invocation, gpointer)
    {
        const guint32 showing = (1u << ATSPI_STATE_SHOWING) | (1u << ATSPI_STATE_VISIBLE);
        const guint32 low
            = std::string_view(path) == fieldPath ? showing | (1u << ATSPI_STATE_FOCUSABLE) | (1u << ATSPI_STATE_FOCUSED) : showing;
        const guint32 states[] = {low, 0};
        g_dbus_method_invocation_return_value(invocation,
            g_variant_new("(@au)", g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, states, 2, sizeof(guint32))));
    }
    static GVariant* parentOf(GDBusConnection* connection, const gchar*, const gchar* path, const gchar*, const gchar*, GError**, gpointer)
    {
        const bool isField = std::string_view(path) == fieldPath;
        return g_variant_new("(so)", g_dbus_connection_get_unique_name(connection), isField ? windowPath : "/org/a11y/atspi/accessible/root");
    }

    OwnedObject<GDBusConnection> bus_;
    std::unique_ptr<GDBusNodeInfo, InfoRelease> info_;
};

TEST_F(AtspiActionsTest, SystemFocusIsInTheActiveWindow)
{
    const auto town = textField("Sign in", 1);
    ASSERT_FALSE(town.isEmpty());
    const auto systemFocus = [&] {
        return valueAs<Element>(backends_->accessibility().copyAttributeValue(backends_->accessibility().systemWideElement(),
            "AXFocusedUIElement"));
    };
    backends_->windowServer().activateAllWindows(pidOf("Sign in"), managedWindow("Sign in")->number);
    ASSERT_EQ(backends_->accessibility().setAttributeValue(town, "AXFocused", AccessibilityValue(true)), AccessibilityResult::success);
    ASSERT_TRUE(eventually(effectBound, [&] { return systemFocus() == town; }));

    // The other application's focus event comes last, and its field still says it is focused.
    InactiveFocusHolder other;
    ASSERT_TRUE(other.connect());
    const auto eventsBefore = backends_->accessibility().focusEventCount();
    other.announceFocus();
    ASSERT_TRUE(eventually(effectBound, [&] { return backends_->accessibility().focusEventCount() > eventsBefore; }));
    EXPECT_EQ(systemFocus(), town);
}

// The system-wide element looks through every application on the bus for the one whose window
// is active, whichever comes first in the registry, and whichever announced focus last: the
// application activated before (whose focus event may be the last one seen), or an object of no
// application with an active window.
TEST_F(AtspiActionsTest, SystemFocusedApplicationAndWindowAreTheActiveOnes)
{
    const auto systemWide = backends_->accessibility().systemWideElement();
    InactiveFocusHolder other;
    ASSERT_TRUE(other.connect());
    for (const std::string title : {"Calculator", "Sign in", "notes.txt", "Calculator"}) {
        const auto managed = managedWindow(title);
        ASSERT_TRUE(managed) << title;
        backends_->windowServer().activateAllWindows(pidOf(title), managed->number);
        const auto expectedWindow = window(title);
        ASSERT_FALSE(expectedWindow.isEmpty()) << title;
        EXPECT_TRUE(eventually(effectBound, [&] {
            return valueAs<Element>(backends_->accessibility().copyAttributeValue(systemWide, "AXFocusedWindow")) == expectedWindow;
        })) << title;
        EXPECT_EQ(valueAs<Element>(backends_->accessibility().copyAttributeValue(systemWide, "AXFocusedApplication")), application(title))
            << title;

        const auto eventsBefore = backends_->accessibility().focusEventCount();
        other.announceFocus();
        ASSERT_TRUE(eventually(effectBound, [&] { return backends_->accessibility().focusEventCount() > eventsBefore; }));
        EXPECT_EQ(valueAs<Element>(backends_->accessibility().copyAttributeValue(systemWide, "AXFocusedWindow")), expectedWindow) << title;
        EXPECT_EQ(valueAs<Element>(backends_->accessibility().copyAttributeValue(systemWide, "AXFocusedApplication")), application(title))
            << title;
    }
}

TEST_F(AtspiActionsTest, FocusedElementIsFoundWithoutItsEvent)
{
    // The editor's text area takes the focus when its window is activated. A service that
    // connects afterwards has seen no event about it and finds it by its FOCUSED state.
    const auto editor = findRole("notes.txt", "AXTextArea");
    ASSERT_FALSE(editor.isEmpty());
    backends_->windowServer().activateAllWindows(pidOf("notes.txt"), managedWindow("notes.txt")->number);
    ASSERT_TRUE(eventually(effectBound,
        [&] { return valueAs<bool>(backends_->accessibility().copyAttributeValue(editor, "AXFocused")) == true; }));
    AtspiAccessibility late(AtspiAccessibility::PrefetchMode::enabled, &backends_->windowServer());
    EXPECT_EQ(valueAs<Element>(late.copyAttributeValue(late.applicationElement(pidOf("notes.txt")), "AXFocusedUIElement")), editor);
    EXPECT_EQ(valueAs<Element>(late.copyAttributeValue(late.systemWideElement(), "AXFocusedUIElement")), editor);
    // An application whose windows are all inactive has no focused element.
    EXPECT_EQ(late.copyAttributeValue(late.applicationElement(pidOf("Level")), "AXFocusedUIElement").result, AccessibilityResult::noValue);
}

// An effect check reads the focused element every few tens of milliseconds: a search that found
// no focused object is not repeated while it stands, and a focus event ends it at once.
TEST_F(AtspiActionsTest, AFocusSearchStandsBrieflyUnlessAFocusEventArrives)
{
    const auto level = application("Level");
    const auto user = textField("Sign in", 0);
    const auto town = textField("Sign in", 1);
    ASSERT_FALSE(user.isEmpty());
    ASSERT_FALSE(town.isEmpty());
    backends_->windowServer().activateAllWindows(pidOf("Sign in"), managedWindow("Sign in")->number);
    // The activation's own focus events have come once none arrives for a while.
    auto events = backends_->accessibility().focusEventCount();
    ASSERT_TRUE(eventually(effectBound, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(AtspiAccessibility::focusSearchLifetimeMilliseconds));
        return std::exchange(events, backends_->accessibility().focusEventCount()) == events;
    }));
    // What a query costs beyond the application's own role and states (read first, inside a
    // read scope that then answers them): its search.
    const auto searchCosts = [&] {
        const auto reads = backends_->accessibility().beginReadScope();
        (void)backends_->accessibility().copyAttributeValue(level, "AXRole");
        const auto calls = backends_->accessibility().dbusCallCount();
        EXPECT_EQ(backends_->accessibility().copyAttributeValue(level, "AXFocusedUIElement").result, AccessibilityResult::noValue);
        return backends_->accessibility().dbusCallCount() - calls;
    };
    EXPECT_GT(searchCosts(), 0u);
    const auto searched = std::chrono::steady_clock::now();
    const auto again = searchCosts();
    if (std::chrono::steady_clock::now() - searched < std::chrono::milliseconds(AtspiAccessibility::focusSearchLifetimeMilliseconds)) {
        EXPECT_EQ(again, 0u) << "the search that found nothing was repeated at once";
    }

    const auto eventsBefore = backends_->accessibility().focusEventCount();
    // A field that has the focus gains nothing and sends no event: the other one takes it.
    const auto unfocused = valueAs<bool>(backends_->accessibility().copyAttributeValue(town, "AXFocused")) == true ? user : town;
    ASSERT_EQ(backends_->accessibility().setAttributeValue(unfocused, "AXFocused", AccessibilityValue(true)), AccessibilityResult::success);
    ASSERT_TRUE(eventually(effectBound, [&] { return backends_->accessibility().focusEventCount() > eventsBefore; }));
    EXPECT_GT(searchCosts(), 0u) << "a focus event did not end the search's answer";

    std::this_thread::sleep_for(std::chrono::milliseconds(AtspiAccessibility::focusSearchLifetimeMilliseconds + 50));
    EXPECT_GT(searchCosts(), 0u) << "the search's answer outlived its time";
}

// What an effect check reads of an application, its window and a target after preloading them
// comes from the read scope; the answers are the ones read one by one.
TEST_F(AtspiActionsTest, PreloadedElementsAnswerTheirCommonReadsFromTheScope)
{
    const auto app = application("notes.txt");
    const auto window = this->window("notes.txt");
    const auto editor = findRole("notes.txt", "AXTextArea");
    const auto menu = findRole("notes.txt", "AXMenuBar");
    ASSERT_FALSE(editor.isEmpty());
    ASSERT_FALSE(menu.isEmpty());
    const auto read = [&] {
        std::vector<std::pair<AccessibilityResult, std::optional<AccessibilityValue>>> answers;
        const auto keep = [&](const AccessibilityReply<AccessibilityValue>& reply) { answers.emplace_back(reply.result, reply.value); };
        for (const auto& element : {window, editor, menu}) {
            for (const char* name : {"AXRole", "AXTitle", "AXValue", "AXSelected", "AXExpanded", "AXSize", "AXChildren"})
                keep(backends_->accessibility().copyAttributeValue(element, name));
        }
        keep(backends_->accessibility().copyAttributeValue(app, "AXFocusedWindow"));
        return answers;
    };
    const auto oneByOne = [&] {
        const auto reads = backends_->accessibility().beginReadScope();
        return read();
    }();
    const auto reads = backends_->accessibility().beginReadScope();
    backends_->accessibility().preloadElements({app, window, editor, menu});
    const auto calls = backends_->accessibility().dbusCallCount();
    EXPECT_EQ(read(), oneByOne);
    EXPECT_EQ(backends_->accessibility().dbusCallCount(), calls) << "a preloaded read was asked again";
}

TEST_F(AtspiActionsTest, SelectedTextRangeCountsUtf16UnitsBothWays)
{
    const auto editor = findRole("notes.txt", "AXTextArea");
    ASSERT_FALSE(editor.isEmpty());
    EXPECT_EQ(backends_->accessibility().isAttributeSettable(editor, "AXSelectedTextRange").value, true);
    EXPECT_EQ(valueAs<std::int64_t>(backends_->accessibility().copyAttributeValue(editor, "AXNumberOfCharacters")), 12);
    struct Case {
        AccessibilityRange set;
        AccessibilityRange readBack;
    };
    const Case cases[] = {
        {{5, 2}, {5, 2}},   // the emoji alone
        {{5, 7}, {5, 7}},   // the emoji and " eggs"
        {{8, 0}, {8, 0}},   // the caret after "e"
        {{0, 4}, {0, 4}},   // "milk"
        {{12, 0}, {12, 0}}, // the caret at the end
        {{6, 0}, {5, 0}},   // inside the pair: before it
    };
    for (const auto& test : cases) {
        EXPECT_EQ(backends_->accessibility().setAttributeValue(editor, "AXSelectedTextRange", AccessibilityValue(test.set)),
            AccessibilityResult::success)
            << test.set.location << "+" << test.set.length;
        EXPECT_EQ(valueAs<AccessibilityRange>(backends_->accessibility().copyAttributeValue(editor, "AXSelectedTextRange")), test.readBack)
            << test.set.location << "+" << test.set.length;
    }
    EXPECT_EQ(backends_->accessibility().setAttributeValue(editor, "AXSelectedTextRange", AccessibilityValue(std::string("1:2"))),
        AccessibilityResult::failure);
}

TEST_F(AtspiActionsTest, BrowserFieldsTakeFocusAndSelections)
{
    const auto user = find("Orvane Test Page",
        [](const Element& element) { return text(element, "AXRole") == "AXTextField" && text(element, "AXValue") == "alice"; });
    ASSERT_FALSE(user.isEmpty());
    backends_->windowServer().activateAllWindows(pidOf("Orvane Test Page"), managedWindow("Orvane Test Page")->number);
    EXPECT_EQ(backends_->accessibility().setAttributeValue(user, "AXFocused", AccessibilityValue(true)), AccessibilityResult::success);
    EXPECT_TRUE(eventually(effectBound, [&] {
        return valueAs<Element>(backends_->accessibility().copyAttributeValue(application("Orvane Test Page"), "AXFocusedUIElement")) == user;
    }));
    for (const AccessibilityRange range : {AccessibilityRange{1, 3}, AccessibilityRange{5, 0}, AccessibilityRange{0, 5}}) {
        EXPECT_EQ(backends_->accessibility().setAttributeValue(user, "AXSelectedTextRange", AccessibilityValue(range)),
            AccessibilityResult::success);
        EXPECT_TRUE(eventually(effectBound,
            [&] { return valueAs<AccessibilityRange>(backends_->accessibility().copyAttributeValue(user, "AXSelectedTextRange")) == range; }))
            << range.location << "+" << range.length << " read "
            << valueAs<AccessibilityRange>(backends_->accessibility().copyAttributeValue(user, "AXSelectedTextRange"))
                   .value_or(AccessibilityRange{-1, -1})
                   .location
            << "+"
            << valueAs<AccessibilityRange>(backends_->accessibility().copyAttributeValue(user, "AXSelectedTextRange"))
                   .value_or(AccessibilityRange{-1, -1})
                   .length;
    }
}

TEST_F(AtspiActionsTest, ValuesAreWrittenAndReadBack)
{
    const auto town = textField("Sign in", 1);
    ASSERT_EQ(backends_->accessibility().isAttributeSettable(town, "AXValue").value, true);
    EXPECT_EQ(backends_->accessibility().setAttributeValue(town, "AXValue", AccessibilityValue(std::string("Zürich"))),
        AccessibilityResult::success);
    EXPECT_TRUE(eventually(effectBound, [&] { return text(town, "AXValue") == "Zürich"; })) << text(town, "AXValue");

    const auto slider = findRole("Level", "AXSlider");
    ASSERT_FALSE(slider.isEmpty());
    ASSERT_EQ(backends_->accessibility().isAttributeSettable(slider, "AXValue").value, true);
    EXPECT_EQ(valueAs<double>(backends_->accessibility().copyAttributeValue(slider, "AXValue")), 30.0);
    EXPECT_EQ(backends_->accessibility().setAttributeValue(slider, "AXValue", AccessibilityValue(std::int64_t{70})),
        AccessibilityResult::success);
    EXPECT_TRUE(eventually(effectBound,
        [&] { return valueAs<double>(backends_->accessibility().copyAttributeValue(slider, "AXValue")) == 70.0; }));
}

// Inside a read scope a repeated read costs no call until a write; other threads, and reads after
// the scope, ask the application.
TEST_F(AtspiActionsTest, ReadScopeAnswersRepeatedReadsOnItsThreadUntilAWrite)
{
    const auto slider = findRole("Level", "AXSlider");
    ASSERT_FALSE(slider.isEmpty());
    const auto readValue = [&] { return valueAs<double>(backends_->accessibility().copyAttributeValue(slider, "AXValue")); };
    const auto before = readValue();
    ASSERT_TRUE(before);
    const double next = *before == 55.0 ? 45.0 : 55.0;
    {
        const auto scope = backends_->accessibility().beginReadScope();
        ASSERT_NE(scope, nullptr);
        EXPECT_EQ(backends_->accessibility().beginReadScope(), nullptr) << "only one scope is open at a time";
        const auto first = readValue();
        ASSERT_TRUE(first);
        const auto calls = backends_->accessibility().dbusCallCount();
        EXPECT_EQ(readValue(), first);
        EXPECT_EQ(text(slider, "AXRole"), "AXSlider");
        EXPECT_EQ(backends_->accessibility().dbusCallCount(), calls) << "repeated reads come from the scope";

        std::thread([&] { EXPECT_EQ(valueAs<double>(backends_->accessibility().copyAttributeValue(slider, "AXValue")), first); }).join();
        EXPECT_GT(backends_->accessibility().dbusCallCount(), calls) << "another thread's reads are live";

        ASSERT_EQ(backends_->accessibility().setAttributeValue(slider, "AXValue", AccessibilityValue(next)), AccessibilityResult::success);
        const auto afterWrite = backends_->accessibility().dbusCallCount();
        EXPECT_EQ(text(slider, "AXRole"), "AXSlider");
        EXPECT_GT(backends_->accessibility().dbusCallCount(), afterWrite) << "a write ends the roles and states the scope remembered";
        const auto afterRole = backends_->accessibility().dbusCallCount();
        (void)readValue();
        EXPECT_GT(backends_->accessibility().dbusCallCount(), afterRole) << "a write ends what the scope remembered";
    }
    EXPECT_TRUE(eventually(effectBound, [&] { return readValue() == next; })) << "after the scope every read is live";
}

TEST_F(AtspiActionsTest, ListRowsAreSelectedThroughTheirContainer)
{
    const auto cherry
        = find("Fruit", [](const Element& element) { return text(element, "AXTitle") == "cherry" || text(element, "AXValue") == "cherry"; });
    ASSERT_FALSE(cherry.isEmpty());
    ASSERT_EQ(backends_->accessibility().isAttributeSettable(cherry, "AXSelected").value, true);
    EXPECT_EQ(backends_->accessibility().setAttributeValue(cherry, "AXSelected", AccessibilityValue(true)), AccessibilityResult::success);
    EXPECT_TRUE(eventually(effectBound,
        [&] { return valueAs<bool>(backends_->accessibility().copyAttributeValue(cherry, "AXSelected")) == true; }));
    // A push button is not selectable.
    const auto seven = findRole("Calculator", "AXButton", "7 7");
    EXPECT_EQ(backends_->accessibility().isAttributeSettable(seven, "AXSelected").value, false);
}

// The session-wide accessibility switch org.a11y.Status, read and written on the session bus.
std::optional<bool> accessibilityStatus(const char* property)
{
    OwnedObject<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!session)
        return std::nullopt;
    OwnedVariant reply(g_dbus_connection_call_sync(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", property), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
    if (!reply)
        return std::nullopt;
    OwnedVariant value(g_variant_get_child_value(reply.get(), 0));
    OwnedVariant inner(g_variant_get_variant(value.get()));
    return g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_BOOLEAN) ? std::optional<bool>(g_variant_get_boolean(inner.get())) : std::nullopt;
}

bool setAccessibilityStatus(const char* property, bool enabled)
{
    OwnedObject<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    return session
        && OwnedVariant(g_dbus_connection_call_sync(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
            "Set", g_variant_new("(ssv)", "org.a11y.Status", property, g_variant_new_boolean(enabled)), nullptr, G_DBUS_CALL_FLAGS_NONE,
            1000, nullptr, nullptr));
}

TEST_F(AtspiActionsTest, ManualAccessibilitySwitchesTheSessionsAccessibilityStatusOn)
{
    ASSERT_TRUE(setAccessibilityStatus("ScreenReaderEnabled", false));
    ASSERT_EQ(accessibilityStatus("ScreenReaderEnabled"), false);

    // Only a request to switch it on, made of an application, reaches the session.
    const auto browser = application("Orvane Test Page");
    EXPECT_EQ(backends_->accessibility().setAttributeValue(browser, "AXManualAccessibility", false), AccessibilityResult::failure);
    EXPECT_EQ(backends_->accessibility().setAttributeValue(window("Orvane Test Page"), "AXManualAccessibility", true),
        AccessibilityResult::failure);
    EXPECT_EQ(accessibilityStatus("ScreenReaderEnabled"), false);

    for (const char* attribute : {"AXManualAccessibility", "AXEnhancedUserInterface"}) {
        ASSERT_TRUE(setAccessibilityStatus("ScreenReaderEnabled", false));
        EXPECT_EQ(backends_->accessibility().setAttributeValue(browser, attribute, true), AccessibilityResult::success) << attribute;
        EXPECT_EQ(accessibilityStatus("IsEnabled"), true) << attribute;
        EXPECT_EQ(accessibilityStatus("ScreenReaderEnabled"), true) << attribute;
    }
    // The browser's tree is still there.
    EXPECT_FALSE(children(window("Orvane Test Page")).empty());
}

} // namespace
} // namespace orvane
