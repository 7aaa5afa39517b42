// The AT-SPI backend's subtree prefetch on real applications: the rendered lines are the same
// with and without it (calculator, editor, form, a Chromium page and a Chromium table of 1,000
// rows whose visible rows are searched) and inside a read scope, which forgets what the prefetch
// answered once it is withdrawn, the Chromium page reads as a person expects (headings,
// Markdown links, a redacted password), a table of 100,000 rows shows its visible rows and reads
// no others, no read of a long table asks Chromium for anything that makes it walk the table's rows
// (watched on the accessibility bus), "listApps" lists Chromium, the reply store answers exactly
// the calls it holds, and only a plain Unix socket an application announces is connected to directly.

#include "accessibility_bus_monitor.hpp"
#include "core/snapshot/tree_renderer.hpp"
#include "linux/atspi/atspi_accessibility.hpp"
#include "linux/atspi/atspi_reply_store.hpp"
#include "linux/atspi/atspi_subtree_prefetch.hpp"
#include "support/accessibility_value.hpp"
#include "support/desktop_suite.hpp"
#include "support/eventually.hpp"

#include <atspi/atspi-constants.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>
// The X11 headers last: Xlib's macros (None, Bool, Status) break headers included after them.
#include "linux/x11/ewmh_window_server.hpp"
#include "linux/x11/x11_connection.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::valueAs;

using testing::E2EBounds::treeBound;
// Chromium builds the accessibility tree of 100,000 table rows a minute or more after the page shows.
constexpr auto bigTreeBound = 300000ms;
// Each poll of a big page's tree is one more burden on the browser building it.
constexpr auto bigTreePollInterval = 5000ms;
constexpr auto treePollInterval = testing::E2EBounds::readyPollInterval;

// The page beside this file.
const std::string testPage = std::string(ORVANE_E2E_DATA_DIR) + "/chromium_test_page.html";
const std::string bigTablePage = std::string(ORVANE_E2E_DATA_DIR) + "/big_table_page.html";
const std::string statePage = std::string(ORVANE_E2E_DATA_DIR) + "/state_test_page.html";

struct App {
    // Named by its program in pidOf().
    testing::DesktopApplication application;
    // A line fragment that shows the tree is complete.
    std::string readyFragment;
};

using testing::RenderedLines::hasLine;
using testing::RenderedLines::joined;

std::optional<std::int32_t> childCountOf(GDBusConnection* bus, const std::string& destination, const std::string& path)
{
    OwnedVariant reply(g_dbus_connection_call_sync(bus, destination.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.atspi.Accessible", "ChildCount"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        nullptr));
    if (!reply)
        return std::nullopt;
    OwnedVariant count;
    {
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        count.reset(value);
    }
    return g_variant_is_of_type(count.get(), G_VARIANT_TYPE_INT32) ? std::optional(g_variant_get_int32(count.get())) : std::nullopt;
}

// The calls seen on the accessibility bus that make an application's work grow with the rows of a
// long container: asking for its own bus address (its ATK bridge then walks the whole tree, child
// by child), its bulk cache, and listing or hit-testing an object with more children than a
// container whose rows are all listed. In Chromium each of them costs minutes over 100,000 rows.
std::vector<std::string> callsGrowingWithRows(const std::vector<testing::AccessibilityBusMonitor::Call>& calls)
{
    const auto bus = AtspiAccessibility::openAccessibilityBus();
    std::map<std::pair<std::string, std::string>, std::optional<std::int32_t>> childCounts;
    std::vector<std::string> costly;
    for (const auto& call : calls) {
        const auto described = call.interface + "." + call.member + " on " + call.path;
        if (call.member == "GetApplicationBusAddress" || call.interface == "org.a11y.atspi.Cache") {
            costly.push_back(described);
            continue;
        }
        if (call.member != "GetChildren" && call.member != "GetAccessibleAtPoint")
            continue;
        auto [known, added] = childCounts.try_emplace({call.destination, call.path});
        if (added && bus)
            known->second = childCountOf(bus.get(), call.destination, call.path);
        const auto& count = known->second;
        // An object gone since (Chromium replaces objects while it builds a page) is left out.
        if (count && *count > AtspiAccessibility::rowListLimit)
            costly.push_back(described + " (" + std::to_string(*count) + " children)");
    }
    return costly;
}

// A suite's desktop with its applications, and two backends: one prefetching, one reading
// every attribute with its own call.
template <typename Suite> class RenderingSuite : public testing::DesktopSuite<Suite> {
protected:
    using Base = testing::DesktopSuite<Suite>;

    // Starts the desktop (this process's backends talk to its buses) and launches the apps it
    // names in order; stops at the first that fails.
    static void startApps(const std::function<std::vector<App>()>& appsOnDesktop)
    {
        if (!Base::startDesktop())
            return;
        Base::desktop_->useInThisProcess();
        const auto apps = appsOnDesktop();
        prefetching_ = new AtspiAccessibility(AtspiAccessibility::PrefetchMode::enabled);
        naive_ = new AtspiAccessibility(AtspiAccessibility::PrefetchMode::disabled);
        for (const auto& app : apps) {
            if (!Base::launchApplications({app.application}))
                return;
            readyFragments_[app.application.name] = app.readyFragment;
        }
    }
    static void TearDownTestSuite()
    {
        delete prefetching_;
        delete naive_;
        prefetching_ = naive_ = nullptr;
        Base::endDesktop();
    }

    static std::vector<std::string> render(AtspiAccessibility& service, const Element& window)
    {
        TreeRenderer renderer(service, Rect{}, std::nullopt, false);
        renderer.renderWindow(window);
        return renderer.lines();
    }

    // The app's first window once its rendering (naive unless `service` says otherwise) shows the
    // app's ready fragment.
    static Element readyWindow(const std::string& program, std::chrono::milliseconds bound = treeBound,
        std::chrono::milliseconds interval = treePollInterval, AtspiAccessibility* service = nullptr)
    {
        auto& polling = service ? *service : *naive_;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        do {
            const auto windows = polling.copyAttributeValue(polling.applicationElement(Base::pidOf(program)), "AXWindows");
            const auto* list = windows.value ? std::get_if<ElementList>(&*windows.value) : nullptr;
            if (list && !list->empty()) {
                lastRendering_[program] = render(polling, list->front());
                if (hasLine(lastRendering_[program], readyFragments_[program]))
                    return list->front();
            }
            std::this_thread::sleep_for(interval);
        } while (std::chrono::steady_clock::now() < deadline);
        return {};
    }

    static inline AtspiAccessibility* prefetching_ = nullptr;
    static inline AtspiAccessibility* naive_ = nullptr;
    static inline std::map<std::string, std::string> readyFragments_;
    // Each app's rendering when it was last polled, to show why it was not ready.
    static inline std::map<std::string, std::vector<std::string>> lastRendering_;
};

class AtspiPrefetchTest : public RenderingSuite<AtspiPrefetchTest> {
protected:
    static constexpr int longListRows = 2000;
    static std::vector<std::string> longListCommand()
    {
        std::vector<std::string> argv = {"zenity", "--list", "--title=Long list", "--column=Name", "--width=500", "--height=500"};
        for (int row = 1; row <= longListRows; ++row)
            argv.push_back("Row " + std::to_string(row));
        return argv;
    }

    static void SetUpTestSuite()
    {
        startApps([]() -> std::vector<App> {
            using namespace testing::ApplicationCatalogue;
            const std::string notes = writeDocument(*desktop_, "notes.txt", "milk, eggs\nbread\n");
            return {
                {calculator().named("gnome-calculator"), " button 7"},
                {mousepad(notes).named("mousepad"), "milk, eggs"},
                {{{"zenity", "--forms", "--title=Sign in", "--add-entry=User", "--add-password=Password"}, "Sign in", "zenity"}, "[redacted]"},
                {chromium(*desktop_, "file://" + testPage, "Orvane Test Page").named("chromium"), "see 18"},
                // Longer than a table whose rows are all listed, so its rows are searched.
                {chromium(*desktop_, "file://" + bigTablePage + "?rows=1000", "Orvane Big Table (1000 rows)", "long-table").named("long-table"),
                    " row Row 19"},
                // The same in GTK: a tree view of 2,000 rows.
                {{longListCommand(), "Long list", "long-list"}, "cell Row 5,"},
            };
        });
    }
};

TEST_F(AtspiPrefetchTest, LinesAreTheSameWithAndWithoutThePrefetch)
{
    for (const std::string program : {"gnome-calculator", "mousepad", "zenity", "chromium", "long-table", "long-list"}) {
        const auto window = readyWindow(program);
        ASSERT_FALSE(window.isEmpty()) << program << " never showed " << readyFragments_[program] << ":\n"
                                       << joined(lastRendering_[program]);
        // Chromium's tab title changes by itself (it gains the tab's memory use), so the prefetched
        // rendering must equal a naive one taken just before or just after it.
        const auto before = render(*naive_, window);
        const auto callsBefore = prefetching_->dbusCallCount();
        const auto prefetched = render(*prefetching_, window);
        const auto prefetchedCalls = prefetching_->dbusCallCount() - callsBefore;
        const auto after = render(*naive_, window);
        EXPECT_TRUE(prefetched == before || prefetched == after) << program << " with the prefetch:\n"
                                                                 << joined(prefetched) << "\nwithout:\n"
                                                                 << joined(before);
        EXPECT_GT(prefetched.size(), 3u) << program;
        EXPECT_GT(prefetchedCalls, 0u) << program;
    }
}

// The prefetch fetches everything the rendering reads, the rows of long tables and lists
// included: those the renderer shows and the frames of those it only looks at.
TEST_F(AtspiPrefetchTest, RenderingUnderAHeldPrefetchAsksNothingMore)
{
    for (const std::string program : {"gnome-calculator", "mousepad", "zenity", "chromium", "long-table", "long-list"}) {
        const auto window = readyWindow(program);
        ASSERT_FALSE(window.isEmpty()) << program << " never showed " << readyFragments_[program] << ":\n"
                                       << joined(lastRendering_[program]);
        // The first rendering also learns where the application's windows are, once.
        render(*prefetching_, window);
        const auto prefetch = TreeRenderer::prefetchWindow(*prefetching_, window);
        const auto callsBefore = prefetching_->dbusCallCount();
        TreeRenderer renderer(*prefetching_, Rect{}, std::nullopt, false);
        renderer.renderWindow(window, TreeRenderer::SubtreeFetch::heldByCaller);
        EXPECT_EQ(prefetching_->dbusCallCount() - callsBefore, 0u) << program << ":\n" << joined(renderer.lines());
    }
}

// An observation renders inside a read scope, which remembers each object's role and states: the
// lines are the same as without either, and once the prefetch is withdrawn nothing the scope
// remembered from it answers any more.
TEST_F(AtspiPrefetchTest, ReadScopeUnderAPrefetchRendersTheSameAndForgetsWhatThePrefetchAnswered)
{
    for (const std::string program : {"gnome-calculator", "mousepad", "zenity"}) {
        const auto window = readyWindow(program);
        ASSERT_FALSE(window.isEmpty()) << program << " never showed " << readyFragments_[program] << ":\n"
                                       << joined(lastRendering_[program]);
        // The first rendering also learns where the application's windows are, once.
        render(*prefetching_, window);
        const auto before = render(*naive_, window);
        const auto reads = prefetching_->beginReadScope();
        ASSERT_NE(reads, nullptr);
        std::vector<std::string> scoped;
        {
            const auto prefetch = TreeRenderer::prefetchWindow(*prefetching_, window);
            TreeRenderer renderer(*prefetching_, Rect{}, std::nullopt, false);
            renderer.renderWindow(window, TreeRenderer::SubtreeFetch::heldByCaller);
            scoped = renderer.lines();
            const auto callsBefore = prefetching_->dbusCallCount();
            EXPECT_EQ(valueAs<std::string>(prefetching_->copyAttributeValue(window, "AXRole")), "AXWindow") << program;
            EXPECT_TRUE(prefetching_->copyAttributeNames(window).value.has_value()) << program;
            EXPECT_EQ(prefetching_->dbusCallCount(), callsBefore) << program << ": a held prefetch answers the role and the interfaces";
        }
        const auto after = render(*naive_, window);
        EXPECT_TRUE(scoped == before || scoped == after) << program << " in a read scope with the prefetch:\n"
                                                         << joined(scoped) << "\nwithout:\n"
                                                         << joined(before);
        const auto callsBefore = prefetching_->dbusCallCount();
        EXPECT_EQ(valueAs<std::string>(prefetching_->copyAttributeValue(window, "AXRole")), "AXWindow") << program;
        EXPECT_GT(prefetching_->dbusCallCount(), callsBefore) << program << ": the withdrawn prefetch's role and states are asked again";
        const auto callsBeforeNames = prefetching_->dbusCallCount();
        EXPECT_TRUE(prefetching_->copyAttributeNames(window).value.has_value()) << program;
        EXPECT_GT(prefetching_->dbusCallCount(), callsBeforeNames) << program << ": and so are its interfaces";
    }
}

// Nothing here tracks focus events, so the focused element is always searched for. Over a window
// whose subtree is held, the search asks only about the application itself and its windows, not
// about every object of the window.
TEST_F(AtspiPrefetchTest, FocusSearchIsAnsweredFromAHeldPrefetch)
{
    for (const std::string program : {"gnome-calculator", "mousepad", "zenity"}) {
        const auto window = readyWindow(program);
        ASSERT_FALSE(window.isEmpty()) << program << " never showed " << readyFragments_[program];
        const auto expected = naive_->copyAttributeValue(naive_->applicationElement(pidOf(program)), "AXFocusedUIElement");
        const auto application = prefetching_->applicationElement(pidOf(program));
        const auto windows = prefetching_->copyAttributeValue(application, "AXWindows");
        const auto* windowList = windows.value ? std::get_if<ElementList>(&*windows.value) : nullptr;
        ASSERT_NE(windowList, nullptr) << program;
        const auto prefetch = TreeRenderer::prefetchWindow(*prefetching_, window);
        const auto callsBefore = prefetching_->dbusCallCount();
        const auto focused = prefetching_->copyAttributeValue(application, "AXFocusedUIElement");
        // Besides the windows' and the focus reads, one Ping settles the change journal before the
        // held prefetch is trusted.
        EXPECT_LE(prefetching_->dbusCallCount() - callsBefore, 3 + windowList->size()) << program;
        EXPECT_EQ(focused.value, expected.value) << program;
    }
}

TEST_F(AtspiPrefetchTest, ChromiumPageShowsHeadingsMarkdownLinksAndARedactedPassword)
{
    const auto window = readyWindow("chromium");
    ASSERT_FALSE(window.isEmpty());
    const auto lines = render(*prefetching_, window);
    EXPECT_TRUE(hasLine(lines, " heading Orvane Test Page")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, " heading Section 3")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, " link [Section 1](file://" + testPage + "#section-1)")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, " text field User, Value: alice")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, " secure text field Password, Value: [redacted]")) << joined(lines);
    EXPECT_FALSE(hasLine(lines, "hunter2")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, " button Sign in")) << joined(lines);
}

TEST_F(AtspiPrefetchTest, OnlyLinksAndTheDocumentCarryAURLWithAndWithoutThePrefetch)
{
    // Chromium gives every web object a Hyperlink; only links and the document name a place.
    const auto window = readyWindow("chromium");
    ASSERT_FALSE(window.isEmpty());
    TreeRenderer renderer(*prefetching_, Rect{}, std::nullopt, false);
    renderer.renderWindow(window);
    auto url = [](AtspiAccessibility& service, const Element& element) -> std::optional<std::string> {
        const auto reply = service.copyAttributeValue(element, "AXURL");
        const auto* value = reply.value ? std::get_if<AccessibilityURL>(&*reply.value) : nullptr;
        return value ? std::optional<std::string>(value->absoluteString) : std::nullopt;
    };
    // The raw role opens the signature.
    auto rawRole = [](const ElementRecord& record) { return record.signature.substr(0, record.signature.find("\x1f")); };
    std::map<std::string, int> withURL;
    const auto prefetch = prefetching_->prefetchSubtree(window, SubtreePrefetchLimits{});
    for (const auto& [index, record] : renderer.records()) {
        if (!record->element)
            continue;
        const auto naive = url(*naive_, *record->element);
        EXPECT_EQ(url(*prefetching_, *record->element), naive) << record->role << " " << record->name;
        if (naive)
            ++withURL[rawRole(*record)];
    }
    EXPECT_GT(withURL["AXLink"], 3) << "links lost their URL";
    for (const auto& [role, count] : withURL)
        EXPECT_TRUE(role == "AXLink" || role == "AXWebArea") << count << " " << role << " elements carry a URL";
}

// Every path that reads a long table (the prefetch, its rows, its children, the focus search, the
// element at a point over one of its rows) leaves the table's children unlisted and never asks
// Chromium for what makes it walk them all.
TEST_F(AtspiPrefetchTest, NoReadOfALongTableMakesChromiumWalkItsRows)
{
    const auto window = readyWindow("long-table");
    ASSERT_FALSE(window.isEmpty()) << "the long table never showed its rows:\n" << joined(lastRendering_["long-table"]);
    const auto x11 = X11Connection::open();
    ASSERT_NE(x11, nullptr);
    EwmhWindowServer windowServer(*x11);
    AtspiAccessibility service(AtspiAccessibility::PrefetchMode::enabled, &windowServer, &windowServer);
    testing::AccessibilityBusMonitor monitor;
    ASSERT_TRUE(monitor.started());

    TreeRenderer renderer(service, Rect{}, std::nullopt, false);
    renderer.renderWindow(window);
    const auto& lines = renderer.lines();
    const auto recordOf = [&](const std::string& role) -> std::shared_ptr<const ElementRecord> {
        for (const auto& [index, record] : renderer.records()) {
            if (record->role == role && record->element && record->localFrame)
                return record;
        }
        return nullptr;
    };
    const auto table = recordOf("table");
    const auto row = recordOf("row");
    ASSERT_NE(table, nullptr) << joined(lines);
    ASSERT_NE(row, nullptr) << joined(lines);
    EXPECT_EQ(service.copyAttributeValue(*table->element, "AXChildren").result, AccessibilityResult::failure);
    const auto rows = service.copyAttributeValue(*table->element, "AXRows");
    const auto* rowList = rows.value ? std::get_if<ElementList>(&*rows.value) : nullptr;
    ASSERT_NE(rowList, nullptr);
    EXPECT_NE(std::find(rowList->begin(), rowList->end(), *row->element), rowList->end());
    // Nothing here delivers focus events, so the focused element is searched for.
    (void)service.copyAttributeValue(service.applicationElement(pidOf("long-table")), "AXFocusedUIElement");

    // The point is over the row once the table's window is in front.
    const auto managed = windowServer.windowList(WindowListOption::allWindows).value_or(std::vector<WindowServerEntry>{});
    const auto tableWindow
        = std::find_if(managed.begin(), managed.end(), [](const WindowServerEntry& entry) { return entry.ownerPid == pidOf("long-table"); });
    ASSERT_NE(tableWindow, managed.end());
    windowServer.activateAllWindows(pidOf("long-table"), tableWindow->number);
    const auto& frame = *row->localFrame;
    const Point middle{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    Element hit;
    EXPECT_TRUE(testing::eventually(
        treeBound,
        [&] {
        hit = service.copyElementAtPosition(service.systemWideElement(), middle).value.value_or(Element());
        // The hit is the row or something inside it (its cell, the cell's text).
        for (Element current = hit; !current.isEmpty();) {
            if (current == *row->element)
                return true;
            const auto parent = naive_->copyAttributeValue(current, "AXParent");
            const auto* element = parent.value ? std::get_if<Element>(&*parent.value) : nullptr;
            current = element ? *element : Element();
        }
        return false;
        }))
        << "the point over " << row->name << " hit " << (hit.isEmpty() ? "nothing" : "something outside it");

    const auto calls = monitor.calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const auto& call) { return call.member == "GetChildAtIndex"; }))
        << "the monitor saw no row read by index among " << calls.size() << " calls";
    const auto costly = callsGrowingWithRows(calls);
    EXPECT_TRUE(costly.empty()) << joined(costly);
}

// A prefetch starts from the application's previous one and asks again only what may have
// changed: the frames of what shows, and whatever announced a change. What it renders is still
// the application's own after a value changed and after the window moved.
TEST_F(AtspiPrefetchTest, APrefetchAsksAgainOnlyWhatMayHaveChanged)
{
    AtspiAccessibility service(AtspiAccessibility::PrefetchMode::enabled);
    const auto renderCounted = [&](AtspiAccessibility& renderingService, const Element& window, std::uint64_t* calls = nullptr) {
        const auto before = renderingService.dbusCallCount();
        auto renderer = std::make_unique<TreeRenderer>(renderingService, Rect{}, std::nullopt, false);
        renderer->renderWindow(window);
        if (calls)
            *calls = renderingService.dbusCallCount() - before;
        return renderer;
    };
    const auto frames = [](const TreeRenderer& renderer) {
        std::vector<std::pair<std::string, std::optional<Rect>>> found;
        for (const auto& [index, record] : renderer.records())
            found.emplace_back(record->role + " " + record->name, record->localFrame);
        return found;
    };

    // What does not change unsaid (names, roles, interfaces, the items of closed menus) is asked once.
    const auto editor = readyWindow("mousepad");
    ASSERT_FALSE(editor.isEmpty()) << "mousepad never showed " << readyFragments_["mousepad"];
    std::uint64_t firstCalls = 0, againCalls = 0;
    renderCounted(service, editor, &firstCalls);
    const auto again = renderCounted(service, editor, &againCalls);
    EXPECT_EQ(again->lines(), render(*naive_, editor));
    EXPECT_LT(againCalls, firstCalls) << "the first rendering asked " << firstCalls << " calls, the second " << againCalls;
    // Replies used again keep their age: once the oldest is too old, everything is read again,
    // however often the window is rendered meanwhile.
    std::vector<std::uint64_t> calls;
    const auto readAgainBy
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(AtspiAccessibility::retainedPrefetchLifetimeMilliseconds) + 1500ms;
    while (std::chrono::steady_clock::now() < readAgainBy) {
        renderCounted(service, editor, &calls.emplace_back());
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_GT(*std::max_element(calls.begin(), calls.end()), *std::min_element(calls.begin(), calls.end()))
        << ::testing::PrintToString(calls);

    // A value written through another connection.
    const auto window = readyWindow("zenity");
    ASSERT_FALSE(window.isEmpty()) << "zenity never showed " << readyFragments_["zenity"];
    renderCounted(service, window);
    const auto naive = renderCounted(*naive_, window);
    const auto field = std::find_if(naive->records().begin(), naive->records().end(),
        [](const auto& entry) { return entry.second->role == "text field" && entry.second->element; });
    ASSERT_NE(field, naive->records().end()) << joined(naive->lines());
    const std::string typed = "retained " + std::to_string(getpid());
    ASSERT_EQ(naive_->setAttributeValue(*field->second->element, "AXValue", AccessibilityValue(typed)), AccessibilityResult::success);
    ASSERT_TRUE(testing::eventually(treeBound, [&] { return hasLine(render(*naive_, window), typed); }));
    const auto changed = renderCounted(service, window)->lines();
    EXPECT_TRUE(hasLine(changed, typed)) << joined(changed);
    EXPECT_EQ(changed, render(*naive_, window));

    // The window moved: no object says so.
    const auto x11 = X11Connection::open();
    ASSERT_NE(x11, nullptr);
    EwmhWindowServer windowServer(*x11);
    const auto entries = windowServer.windowList(WindowListOption::onScreenOnly).value_or(std::vector<WindowServerEntry>{});
    const auto entry = std::find_if(entries.begin(), entries.end(),
        [](const WindowServerEntry& candidate) { return candidate.ownerPid == pidOf("zenity") && candidate.title == "Sign in"; });
    ASSERT_TRUE(entry != entries.end() && entry->number && entry->bounds);
    const auto framesBefore = frames(*naive);
    ASSERT_TRUE(x11->use([&](Display* display, X11Connection::ErrorTrap& trap) {
        XMoveWindow(display, *entry->number, static_cast<int>(entry->bounds->minX()) + 37, static_cast<int>(entry->bounds->minY()) + 23);
        return trap.syncedWithoutErrors();
    }));
    ASSERT_TRUE(testing::eventually(treeBound, [&] { return frames(*renderCounted(*naive_, window)) != framesBefore; }));
    EXPECT_EQ(frames(*renderCounted(service, window)), frames(*renderCounted(*naive_, window)));
}

// Chromium showing a page of controls whose states change.
class AtspiWebStateTest : public RenderingSuite<AtspiWebStateTest> {
protected:
    static void SetUpTestSuite()
    {
        startApps([]() -> std::vector<App> {
            return {
                {testing::ApplicationCatalogue::chromium(*desktop_, "file://" + statePage, "Orvane State Page", "state-page").named("state-page"),
                    "text field Field"},
                // Gecko keeps the states inside its document and reads again what held the focus.
                {testing::ApplicationCatalogue::firefox(*desktop_, "file://" + statePage, "Mozilla Firefox", "state-page-gecko")
                        .named("state-page-gecko"),
                    "text field (settable) Field"}};
        });
    }

    // The test below, on one browser's copy of the state page.
    static void showsStateChangesThoughStatesAreKept(const std::string& program);
};

// Chromium appends its measure of the tab's memory (" - Memory usage - 22.4 MB") to the tab's name
// a while after the page loaded, and again as it changes: two renderings a moment apart may differ
// there whatever the page's states do, so the renderings compared here leave it out.
std::vector<std::string> withoutTabMemoryUsage(std::vector<std::string> lines)
{
    for (auto& line : lines) {
        if (const auto at = line.find(" - Memory usage - "); at != std::string::npos && line.find(" tab ") != std::string::npos)
            line.erase(at);
    }
    return lines;
}

// A web page's states are kept from one observation to the next while their objects announce no
// change (within the kept replies' lifetime): a box checked, a button disabled and expanded, and
// the focus moved to a field all show, and back again. In Chromium, and in Firefox, whose objects
// lose the focus without a word.
TEST_F(AtspiWebStateTest, StateChangesShowThoughThePagesStatesAreKept)
{
    for (const char* program : {"state-page", "state-page-gecko"}) {
        SCOPED_TRACE(program);
        showsStateChangesThoughStatesAreKept(program);
    }
}

void AtspiWebStateTest::showsStateChangesThoughStatesAreKept(const std::string& program)
{
    const auto rendered = [&](AtspiAccessibility& reader, const Element& window) { return withoutTabMemoryUsage(render(reader, window)); };
    AtspiAccessibility service(AtspiAccessibility::PrefetchMode::enabled);
    const auto window = readyWindow(program);
    ASSERT_FALSE(window.isEmpty()) << "the state page never showed:\n" << joined(lastRendering_[program]);
    std::map<std::string, Element> named;
    {
        TreeRenderer renderer(*naive_, Rect{}, std::nullopt, false);
        renderer.renderWindow(window);
        for (const auto& [index, record] : renderer.records()) {
            if (record->element)
                named.emplace(record->role + " " + record->name, *record->element);
        }
    }
    for (const auto* name : {"check box Agree", "button Toggle", "button Target", "text field Field"})
        ASSERT_TRUE(named.contains(name)) << name << " is missing from\n" << joined(render(*naive_, window));
    const auto& checkbox = named.at("check box Agree");
    const auto& toggle = named.at("button Toggle");
    const auto& target = named.at("button Target");
    const auto focusedOf = [&](AtspiAccessibility& reader) {
        return reader.copyAttributeValue(reader.applicationElement(pidOf(program)), "AXFocusedUIElement").value;
    };
    const auto flag = [&](const Element& element, const char* name) { return naive_->copyAttributeValue(element, name).value; };
    // The focus is the active window's: the browser's window comes forward first.
    const auto x11 = X11Connection::open();
    ASSERT_TRUE(x11);
    EwmhWindowServer windowServer(*x11);
    windowServer.activateAllWindows(pidOf(program), std::nullopt);
    ASSERT_TRUE(testing::eventually(treeBound, [&] { return flag(window, "AXMain") == AccessibilityValue(true); }));
    for (const bool forth : {true, false}) {
        // The naive rendering, slow over a web page, comes before the kept replies' age starts.
        const auto before = rendered(*naive_, window);
        ASSERT_EQ(rendered(service, window), before) << (forth ? "forth" : "back");
        // The box's action is named after what it does: "check", then "uncheck".
        const auto boxActions = naive_->copyActionNames(checkbox);
        ASSERT_TRUE(boxActions.value && !boxActions.value->empty());
        ASSERT_EQ(naive_->performAction(checkbox, boxActions.value->front()), AccessibilityResult::success);
        ASSERT_EQ(naive_->performAction(toggle, "AXPress"), AccessibilityResult::success);
        ASSERT_TRUE(testing::eventually(treeBound, [&] {
            return flag(checkbox, "AXValue") == AccessibilityValue(std::int64_t{forth ? 1 : 0})
                && flag(target, "AXEnabled") == AccessibilityValue(!forth) && flag(target, "AXExpanded") == AccessibilityValue(forth);
        }));
        // After the press took effect: Gecko's press focuses the button pressed.
        const auto& focusTo = forth ? named.at("text field Field") : toggle;
        ASSERT_EQ(naive_->setAttributeValue(focusTo, "AXFocused", true), AccessibilityResult::success);
        ASSERT_TRUE(testing::eventually(treeBound, [&] { return focusedOf(*naive_) == AccessibilityValue(focusTo); }));
        const auto changed = rendered(service, window);
        EXPECT_NE(changed, before) << (forth ? "forth" : "back");
        EXPECT_EQ(changed, rendered(*naive_, window)) << (forth ? "forth" : "back");
        EXPECT_EQ(focusedOf(service), AccessibilityValue(focusTo)) << (forth ? "forth" : "back");
        // What lost the focus (the button the press focused, then the field) says so under the
        // next prefetch too, though Gecko never announces a loss of focus.
        const auto& lostFocus = forth ? toggle : named.at("text field Field");
        const auto held = service.prefetchSubtree(window, SubtreePrefetchLimits{});
        EXPECT_EQ(service.copyAttributeValue(lostFocus, "AXFocused").value, AccessibilityValue(false)) << (forth ? "forth" : "back");
        EXPECT_EQ(service.copyAttributeValue(focusTo, "AXFocused").value, AccessibilityValue(true)) << (forth ? "forth" : "back");
    }
}

// A web page's frames are kept while a sample of them is where it was: when the browser's window
// moves, which no object announces, the kept frames are read again.
TEST_F(AtspiWebStateTest, KeptFramesFollowTheWindowMovingUnsaid)
{
    const auto frames = [](AtspiAccessibility& reader, const Element& window) {
        TreeRenderer renderer(reader, Rect{}, std::nullopt, false);
        renderer.renderWindow(window);
        std::vector<std::pair<std::string, std::optional<Rect>>> found;
        for (const auto& [index, record] : renderer.records()) {
            if (record->role != "tab")
                found.emplace_back(record->role + " " + record->name, record->localFrame);
        }
        return found;
    };
    AtspiAccessibility service(AtspiAccessibility::PrefetchMode::enabled);
    const auto window = readyWindow("state-page");
    ASSERT_FALSE(window.isEmpty()) << "the state page never showed:\n" << joined(lastRendering_["state-page"]);
    const auto x11 = X11Connection::open();
    ASSERT_NE(x11, nullptr);
    EwmhWindowServer windowServer(*x11);
    const auto entries = windowServer.windowList(WindowListOption::onScreenOnly).value_or(std::vector<WindowServerEntry>{});
    const auto entry = std::find_if(entries.begin(), entries.end(), [](const WindowServerEntry& candidate) {
        return candidate.ownerPid == pidOf("state-page") && candidate.title
            && candidate.title->find("Orvane State Page") != std::string::npos;
    });
    ASSERT_TRUE(entry != entries.end() && entry->number && entry->bounds);
    const auto before = frames(*naive_, window);
    // Twice: the second rendering keeps the first one's frames.
    frames(service, window);
    ASSERT_EQ(frames(service, window), before);
    ASSERT_TRUE(x11->use([&](Display* display, X11Connection::ErrorTrap& trap) {
        XMoveWindow(display, *entry->number, static_cast<int>(entry->bounds->minX()) + 41, static_cast<int>(entry->bounds->minY()) + 29);
        return trap.syncedWithoutErrors();
    }));
    ASSERT_TRUE(testing::eventually(treeBound, [&] { return frames(*naive_, window) != before; }));
    EXPECT_EQ(frames(service, window), frames(*naive_, window));
}

// A page scrolled moves its content without a word from any object: the kept frames are read
// again once the sample of them shows the move.
TEST_F(AtspiPrefetchTest, KeptFramesFollowAPageScrolledUnsaid)
{
    const auto window = readyWindow("long-table");
    ASSERT_FALSE(window.isEmpty()) << "the long table never showed its rows:\n" << joined(lastRendering_["long-table"]);
    AtspiAccessibility service(AtspiAccessibility::PrefetchMode::enabled);
    const auto rendering = [&](AtspiAccessibility& reader) {
        auto renderer = std::make_unique<TreeRenderer>(reader, Rect{}, std::nullopt, false);
        renderer->renderWindow(window);
        return renderer;
    };
    const auto frames = [](const TreeRenderer& renderer) {
        std::vector<std::pair<std::string, std::optional<Rect>>> found;
        for (const auto& [index, record] : renderer.records()) {
            if (record->role != "tab")
                found.emplace_back(record->role + " " + record->name, record->localFrame);
        }
        return found;
    };
    const auto naive = rendering(*naive_);
    const auto scroller = std::find_if(naive->records().begin(), naive->records().end(), [](const auto& entry) {
        const auto& actions = entry.second->actions;
        return entry.second->element && std::find(actions.begin(), actions.end(), "AXScrollDown") != actions.end();
    });
    ASSERT_NE(scroller, naive->records().end()) << "nothing offers AXScrollDown:\n" << joined(naive->lines());
    const auto before = frames(*naive);
    rendering(service);
    ASSERT_EQ(frames(*rendering(service)), before);
    ASSERT_EQ(naive_->performAction(*scroller->second->element, "AXScrollDown"), AccessibilityResult::success);
    ASSERT_TRUE(testing::eventually(treeBound, [&] { return frames(*rendering(*naive_)) != before; }));
    EXPECT_EQ(frames(*rendering(service)), frames(*rendering(*naive_)));
}

TEST_F(AtspiPrefetchTest, ListAppsListsChromium)
{
    const auto result = testing::runClient(*desktop_, {"call", "listApps", "{}"});
    ASSERT_EQ(result.exitCode, 0) << result.errorOutput;
    const auto answer = nlohmann::json::parse(result.output, nullptr, false);
    ASSERT_TRUE(answer.contains("apps")) << result.output;
    // Each browser process is an app of its own.
    for (const std::string program : {"chromium", "long-table"}) {
        const auto chromium = std::find_if(answer["apps"].begin(), answer["apps"].end(),
            [&](const nlohmann::json& app) { return app["pid"] == pidOf(program); });
        ASSERT_NE(chromium, answer["apps"].end()) << program << " is missing from " << answer.dump();
        EXPECT_EQ((*chromium)["bundleId"], "chromium") << program;
        EXPECT_EQ((*chromium)["name"], "Chromium Web Browser") << program;
    }
}

// Chromium showing a table of 100,000 rows, on a desktop of its own: Chromium takes a minute or
// more to build its tree and stays busy with it.
class AtspiBigTableTest : public RenderingSuite<AtspiBigTableTest> {
protected:
    static void SetUpTestSuite()
    {
        startApps([]() -> std::vector<App> {
            return {
                {testing::ApplicationCatalogue::chromium(*desktop_, "file://" + bigTablePage, "Orvane Big Table (100000 rows)", "big-table")
                        .named("big-table"),
                    " row Row 19"}};
        });
    }
};

// The prefetching backend polls the tree while Chromium builds it and renders it once built; the
// lines are the naive walk's, and nothing it asked made Chromium walk the rows (which once left it
// answering nothing for many minutes: see AtspiSubtreePrefetch).
TEST_F(AtspiBigTableTest, ShowsTheVisibleRowsAndReadsNoOthers)
{
    testing::AccessibilityBusMonitor monitor;
    ASSERT_TRUE(monitor.started());
    const auto window = readyWindow("big-table", bigTreeBound, bigTreePollInterval, prefetching_);
    ASSERT_FALSE(window.isEmpty()) << "the big table never showed its rows:\n" << joined(lastRendering_["big-table"]);
    // Chromium's tab title changes by itself, so the prefetched rendering must equal a naive one
    // taken just before or just after it.
    const auto before = render(*naive_, window);
    const auto callsBefore = prefetching_->dbusCallCount();
    TreeRenderer renderer(*prefetching_, Rect{}, std::nullopt, false);
    renderer.renderWindow(window);
    const auto prefetchedCalls = prefetching_->dbusCallCount() - callsBefore;
    const auto after = render(*naive_, window);
    const auto& lines = renderer.lines();
    EXPECT_TRUE(lines == before || lines == after) << "with the prefetch:\n" << joined(lines) << "\nwithout:\n" << joined(before);
    const auto rowLines
        = std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.find(" row ") != std::string::npos; });
    EXPECT_FALSE(renderer.truncated()) << joined(lines);
    // The header and the first 19 rows.
    EXPECT_EQ(rowLines, TreeRenderer::maxVisibleRows) << joined(lines);
    EXPECT_TRUE(hasLine(lines, " row Row 1")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, " row Row 19")) << joined(lines);
    EXPECT_FALSE(hasLine(lines, "Row 20")) << joined(lines);
    // About what the same table of 20 rows costs (some 1,600 calls), whatever the row count.
    EXPECT_LT(prefetchedCalls, 4000u);

    const auto table = std::find_if(renderer.records().begin(), renderer.records().end(),
        [](const auto& entry) { return entry.second->role == "table"; });
    ASSERT_NE(table, renderer.records().end()) << joined(lines);
    const auto callsBeforeRows = naive_->dbusCallCount();
    const auto rows = naive_->copyAttributeValue(*table->second->element, "AXRows");
    const auto rowCalls = naive_->dbusCallCount() - callsBeforeRows;
    const auto* list = rows.value ? std::get_if<ElementList>(&*rows.value) : nullptr;
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->size(), static_cast<std::size_t>(TreeRenderer::maxVisibleRows));
    EXPECT_LE(list->size(), static_cast<std::size_t>(AtspiAccessibility::rowListLimit));
    // A binary search over 100,000 rows (17 rows, two calls each) and two calls per row on the
    // screen and the one below it, plus the table's own reads.
    EXPECT_LT(rowCalls, 2 * 17 + 2 * (list->size() + 1) + 20) << list->size() << " rows";

    const auto calls = monitor.calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const auto& call) { return call.member == "GetChildAtIndex"; }))
        << "the monitor saw no row read by index among " << calls.size() << " calls";
    const auto costly = callsGrowingWithRows(calls);
    EXPECT_TRUE(costly.empty()) << joined(costly);
}

TEST(AtspiReplyStore, AnswersTheStoredCallRefusesAbsentInterfacesAndLeavesTheRestToTheApplication)
{
    AtspiReplyStore store;
    const auto arguments = ownedVariant(g_variant_new("(u)", 0u));
    store.record(AtspiReplyStore::key(":1.5", "/a/1", "org.a11y.atspi.Component", "GetExtents", arguments.get()),
        ownedVariant(g_variant_new("((iiii))", 1, 2, 3, 4)));
    AtspiReplies::Interfaces interfaces;
    interfaces.add("org.a11y.atspi.Accessible");
    interfaces.add("org.a11y.atspi.Component");
    store.recordInterfaces(":1.5", "/a/1", interfaces);

    // The same argument values find the reply whether they are held as pieces or serialised.
    const auto tree = ownedVariant(g_variant_new("(u)", 0u));
    GBytes* bytes = g_bytes_new(g_variant_get_data(tree.get()), g_variant_get_size(tree.get()));
    const auto serialised = ownedVariant(g_variant_new_from_bytes(G_VARIANT_TYPE("(u)"), bytes, FALSE));
    g_bytes_unref(bytes);
    EXPECT_EQ(store.lookup(":1.5", "/a/1", "org.a11y.atspi.Component", "GetExtents", serialised.get()).outcome,
        AtspiReplyStore::Outcome::answered);

    auto stored = store.lookup(":1.5", "/a/1", "org.a11y.atspi.Component", "GetExtents", arguments.get());
    ASSERT_EQ(stored.outcome, AtspiReplyStore::Outcome::answered);
    gint32 x = 0, y = 0, width = 0, height = 0;
    g_variant_get(stored.reply.get(), "((iiii))", &x, &y, &width, &height);
    EXPECT_EQ(std::make_tuple(x, y, width, height), std::make_tuple(1, 2, 3, 4));

    const auto windowCoordinates = ownedVariant(g_variant_new("(u)", 1u));
    const auto noArguments = OwnedVariant();
    const auto textProperty = ownedVariant(g_variant_new("(ss)", "org.a11y.atspi.Text", "CaretOffset"));
    const auto nameProperty = ownedVariant(g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"));
    struct Case {
        const char* what;
        const char* path;
        const char* interface;
        const char* method;
        GVariant* arguments;
        AtspiReplyStore::Outcome outcome;
    };
    const Case cases[] = {
        {"other arguments", "/a/1", "org.a11y.atspi.Component", "GetExtents", windowCoordinates.get(), AtspiReplyStore::Outcome::unknown},
        {"absent interface", "/a/1", "org.a11y.atspi.Action", "GetActions", noArguments.get(), AtspiReplyStore::Outcome::failed},
        {"property of an absent interface", "/a/1", "org.freedesktop.DBus.Properties", "Get", textProperty.get(),
            AtspiReplyStore::Outcome::failed},
        {"accessible property not fetched", "/a/1", "org.freedesktop.DBus.Properties", "Get", nameProperty.get(),
            AtspiReplyStore::Outcome::unknown},
        {"accessible method not fetched", "/a/1", "org.a11y.atspi.Accessible", "GetRole", noArguments.get(),
            AtspiReplyStore::Outcome::unknown},
        {"object never fetched", "/a/2", "org.a11y.atspi.Action", "GetActions", noArguments.get(), AtspiReplyStore::Outcome::unknown},
        {"interface the record cannot tell about", "/a/1", "org.example.Custom", "Ping", noArguments.get(), AtspiReplyStore::Outcome::unknown},
    };
    for (const auto& row : cases)
        EXPECT_EQ(store.lookup(":1.5", row.path, row.interface, row.method, row.arguments).outcome, row.outcome) << row.what;
}

// What of an earlier prefetch a new one may use, by what the toolkit announces: "/shown" shows,
// "/hidden" does not, "/changed" announced a change.
TEST(AtspiSubtreePrefetchReuse, KeepsWhatNoChangeCanHaveLeftUnsaid)
{
    auto replies = std::make_shared<AtspiReplyStore>();
    const auto stateReply = [](std::initializer_list<guint32> states) {
        guint32 words[2] = {0, 0};
        for (const auto state : states)
            words[state / 32] |= 1u << (state % 32);
        return ownedVariant(g_variant_new("(@au)", g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, words, 2, sizeof(guint32))));
    };
    for (const char* path : {"/shown", "/changed"})
        replies->record(AtspiReplyStore::key(":1.5", path, "org.a11y.atspi.Accessible", "GetState", nullptr),
            stateReply({ATSPI_STATE_SHOWING}));
    replies->record(AtspiReplyStore::key(":1.5", "/hidden", "org.a11y.atspi.Accessible", "GetState", nullptr), stateReply({}));
    replies->record(AtspiReplyStore::key(":1.5", "/focused", "org.a11y.atspi.Accessible", "GetState", nullptr),
        stateReply({ATSPI_STATE_SHOWING, ATSPI_STATE_FOCUSED}));
    // "/holder" holds the document "/document", "/shown" a button.
    const auto childrenReply = [](const char* child) {
        GVariantBuilder children;
        g_variant_builder_init(&children, G_VARIANT_TYPE("a(so)"));
        g_variant_builder_add(&children, "(so)", ":1.5", child);
        return ownedVariant(g_variant_new("(a(so))", &children));
    };
    replies->record(AtspiReplyStore::key(":1.5", "/holder", "org.a11y.atspi.Accessible", "GetChildren", nullptr), childrenReply("/document"));
    replies->record(AtspiReplyStore::key(":1.5", "/shown", "org.a11y.atspi.Accessible", "GetChildren", nullptr), childrenReply("/button"));
    replies->record(AtspiReplyStore::key(":1.5", "/document", "org.a11y.atspi.Accessible", "GetRole", nullptr),
        ownedVariant(g_variant_new("(u)", static_cast<guint32>(ATSPI_ROLE_DOCUMENT_WEB))));
    replies->record(AtspiReplyStore::key(":1.5", "/button", "org.a11y.atspi.Accessible", "GetRole", nullptr),
        ownedVariant(g_variant_new("(u)", static_cast<guint32>(ATSPI_ROLE_PUSH_BUTTON))));
    using Reuse = AtspiSubtreePrefetch::Reuse;
    struct Case {
        const char* toolkit;
        bool showingAnnounced;
        bool statesAnnounced;
        const char* path;
        const char* method;
        Reuse reuse;
        // A sample of the kept frames was found where it was.
        bool framesStand = false;
        bool documentSwapsAnnounced = true;
        // Inside a document the toolkit announces every change of state but the loss of focus.
        bool documentStatesAnnounced = false;
        AtspiSubtreePrefetch::Place place = AtspiSubtreePrefetch::Place::other;
    };
    constexpr auto inDocument = AtspiSubtreePrefetch::Place::insideDocument;
    const Case cases[] = {
        {"GTK", true, false, "/shown", "GetName", Reuse::whole},
        {"GTK", true, false, "/shown", "GetState", Reuse::walkOnly},
        {"GTK", true, false, "/shown", "GetExtents", Reuse::none},
        {"GTK", true, false, "/hidden", "GetState", Reuse::whole},
        {"GTK", true, false, "/hidden", "GetExtents", Reuse::whole},
        {"GTK", true, false, "/changed", "GetName", Reuse::none},
        {"Chromium", false, true, "/shown", "GetName", Reuse::whole},
        {"Chromium", false, true, "/shown", "GetState", Reuse::whole},
        {"Chromium", false, true, "/shown", "GetExtents", Reuse::none},
        {"Chromium", false, true, "/hidden", "GetState", Reuse::whole},
        {"Chromium", false, true, "/hidden", "GetExtents", Reuse::none},
        {"Chromium", false, true, "/changed", "GetState", Reuse::none},
        {"Chromium", false, true, "/shown", "GetExtents", Reuse::whole, true},
        {"Chromium", false, true, "/changed", "GetExtents", Reuse::none, true},
        {"Chromium", false, true, "/shown", "GetState", Reuse::whole, true},
        {"Chromium", false, true, "/holder", "GetChildren", Reuse::whole},
        {"Gecko", false, false, "/holder", "GetChildren", Reuse::none, true, false},
        {"Gecko", false, false, "/holder", "GetName", Reuse::whole, true, false},
        {"Gecko", false, false, "/shown", "GetChildren", Reuse::whole, true, false},
        {"Gecko", false, false, "/shown", "GetState", Reuse::walkOnly, true, false, true},
        {"Gecko", false, false, "/shown", "GetState", Reuse::whole, true, false, true, inDocument},
        {"Gecko", false, false, "/focused", "GetState", Reuse::walkOnly, true, false, true, inDocument},
        {"Gecko", false, false, "/changed", "GetState", Reuse::none, true, false, true, inDocument},
        {"Gecko", false, false, "/shown", "GetExtents", Reuse::none, false, false, true, inDocument},
        {"Gecko", false, false, "/hidden", "GetState", Reuse::whole, false, false, true, inDocument},
        {"unknown", false, false, "/hidden", "GetState", Reuse::walkOnly},
        {"unknown", false, false, "/hidden", "GetExtents", Reuse::none},
    };
    for (const auto& row : cases) {
        const AtspiSubtreePrefetch::Retained retained{.replies = replies,
            .changedPaths = {"/changed"},
            .showingAnnounced = row.showingAnnounced,
            .statesAnnounced = row.statesAnnounced,
            .documentStatesAnnounced = row.documentStatesAnnounced,
            .framesSampled = row.framesStand,
            .framesStand = row.framesStand,
            .exclusive = false,
            .documentSwapsAnnounced = row.documentSwapsAnnounced};
        EXPECT_EQ(AtspiSubtreePrefetch::reuseOf(retained, ":1.5", row.path, row.method, row.place), row.reuse)
            << row.toolkit << " " << row.path << " " << row.method << (row.framesStand ? " (frames stand)" : "")
            << (row.place == inDocument ? " (inside a document)" : "");
    }
}

// The frames read again to judge the kept ones: the root, then the kept ones at even steps from
// the first to the last, each once.
TEST(AtspiSubtreePrefetchReuse, SamplesTheRootAndKeptFramesFromFirstToLast)
{
    struct Case {
        const char* what;
        std::vector<std::string> kept;
        std::size_t count;
        std::vector<std::string> sample;
    };
    const Case cases[] = {
        {"nothing kept", {}, 16, {"/root"}},
        {"fewer kept than sampled", {"/a", "/b", "/root"}, 16, {"/root", "/a", "/b"}},
        {"one sampled", {"/a", "/b", "/c"}, 1, {"/root", "/a"}},
        {"even steps", {"/0", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"}, 3, {"/root", "/0", "/4", "/8"}},
        {"none sampled", {"/a"}, 0, {"/root"}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(AtspiSubtreePrefetch::framesToSample("/root", row.kept, row.count), row.sample) << row.what;
}

} // namespace
} // namespace orvane
