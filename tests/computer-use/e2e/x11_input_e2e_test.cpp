// The X11 input backends on a real headless desktop: XTest typing (ASCII, accented letters,
// the euro sign and an emoji through remapped spare keys), select-all with cmd+a, clicks and
// wheel scrolling in real applications, what each toolkit does with XSendEvent input posted to
// its process, and the CLIPBOARD pasteboard against a real editor and a second client.
// Effects are read back through AT-SPI or the window titles, as a person would see them.

#include "linux/atspi/atspi_accessibility.hpp"
#include "support/desktop_suite.hpp"

#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <thread>
// The X11 headers last: Xlib's macros (None, Bool, Status) break headers included after them.
#include "linux/x11/ewmh_window_server.hpp"
#include "linux/x11/x11_connection.hpp"
#include "linux/x11/x11_event_poster.hpp"
#include "linux/x11/x11_pasteboard.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessDesktop;
using testing::HeadlessDesktopOptions;
using testing::eventually;

using testing::E2EBounds::effectBound;
using testing::E2EBounds::treeBound;
// How long an effect that should not happen is given to show up anyway.
constexpr auto absenceBound = 1500ms;
constexpr int maximumElementsSearched = 3000;
// GTK 4 gives the calculator's buttons their label twice.
constexpr const char* sevenButtonTitle = "7 7";

constexpr std::uint16_t commandKey = 55;
constexpr std::uint16_t keyA = 0;
constexpr std::uint16_t keyC = 8;
constexpr std::uint16_t keyV = 9;
constexpr std::uint16_t keyX = 7;

class X11InputTest : public testing::DesktopSuite<X11InputTest> {
protected:
    static void SetUpTestSuite()
    {
        if (!startDesktop())
            return;
        (void)openBackends({.parts = {testing::LinuxBackendsOptions::Part::input, testing::LinuxBackendsOptions::Part::pasteboard}});
    }

    static pid_t launch(const testing::DesktopApplication& application)
    {
        std::string error;
        const pid_t pid = launchApplication(application, error);
        if (!pid)
            ADD_FAILURE() << error;
        return pid;
    }

    static pid_t launchEditor(const std::string& name, const std::string& text)
    {
        return launch(testing::ApplicationCatalogue::mousepad(testing::ApplicationCatalogue::writeDocument(*desktop_, name, text)));
    }

    static pid_t launchChromium()
    {
        const std::string page = desktop_->folder() + "/input-page.html";
        std::ofstream(page) << R"(<!doctype html><title>start</title>
<body style="margin:0">
<button id="b" style="position:absolute;left:20px;top:20px;width:200px;height:80px">Press</button>
<input id="t" style="position:absolute;left:20px;top:140px;width:300px;height:40px" autofocus>
<script>
let clicks = 0;
document.getElementById('b').addEventListener('click', () => { clicks++; document.title = 'clicks ' + clicks; });
</script>)";
        return launch(testing::ApplicationCatalogue::chromium(*desktop_, "file://" + page, "start"));
    }

    static std::optional<WindowServerEntry> windowOf(pid_t pid)
    {
        const auto list = backends_->windowServer().windowList(WindowListOption::allWindows);
        if (!list)
            return std::nullopt;
        for (const auto& entry : *list) {
            if (entry.ownerPid == pid && entry.layer == 0 && entry.number)
                return entry;
        }
        return std::nullopt;
    }

    static std::string titleOf(pid_t pid)
    {
        const auto window = windowOf(pid);
        return window ? window->title.value_or("") : "";
    }

    static std::optional<AccessibilityValue> attribute(const Element& element, std::string_view name)
    {
        return backends_->accessibility().copyAttributeValue(element, name).value;
    }

    static std::string stringAttribute(const Element& element, std::string_view name)
    {
        const auto value = attribute(element, name);
        const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
        return text ? *text : "";
    }

    // The first element of the application (breadth first) with the role and, when given, the title.
    static Element find(pid_t pid, const std::string& role, const std::optional<std::string>& title = std::nullopt)
    {
        std::deque<Element> queue{backends_->accessibility().applicationElement(pid)};
        for (int visited = 0; !queue.empty() && visited < maximumElementsSearched; ++visited) {
            const Element element = queue.front();
            queue.pop_front();
            if (stringAttribute(element, "AXRole") == role && (!title || stringAttribute(element, "AXTitle") == *title))
                return element;
            const auto children = attribute(element, "AXChildren");
            if (const auto* list = children ? std::get_if<ElementList>(&*children) : nullptr)
                queue.insert(queue.end(), list->begin(), list->end());
        }
        return Element{};
    }

    static Element findEventually(pid_t pid, const std::string& role, const std::optional<std::string>& title = std::nullopt)
    {
        Element found;
        eventually(treeBound, [&] { return !(found = find(pid, role, title)).isEmpty(); });
        return found;
    }

    // The values of the application's scroll bars (GTK puts them on the bar's range child).
    static std::vector<double> scrollPositions(pid_t pid)
    {
        std::vector<double> positions;
        std::deque<Element> queue{backends_->accessibility().applicationElement(pid)};
        for (int visited = 0; !queue.empty() && visited < maximumElementsSearched; ++visited) {
            const Element element = queue.front();
            queue.pop_front();
            const auto children = attribute(element, "AXChildren");
            const auto* list = children ? std::get_if<ElementList>(&*children) : nullptr;
            if (stringAttribute(element, "AXRole") == "AXScrollBar") {
                std::vector<Element> candidates{element};
                if (list)
                    candidates.insert(candidates.end(), list->begin(), list->end());
                for (const auto& candidate : candidates) {
                    const auto value = attribute(candidate, "AXValue");
                    if (const auto* number = value ? std::get_if<double>(&*value) : nullptr)
                        positions.push_back(*number);
                    else if (const auto* integer = value ? std::get_if<std::int64_t>(&*value) : nullptr)
                        positions.push_back(static_cast<double>(*integer));
                }
                continue;
            }
            if (list)
                queue.insert(queue.end(), list->begin(), list->end());
        }
        return positions;
    }

    // The centre of an element in root coordinates. GTK 4 reports extents relative to its
    // window (its window element sits at 0,0 wherever the X window is): those are moved by the
    // X window's origin.
    static std::optional<Point> centerOf(const Element& element)
    {
        const auto pid = backends_->accessibility().pid(element).value;
        const Element windowElement = pid ? find(*pid, "AXWindow") : Element{};
        const auto windowPosition = attribute(windowElement, "AXPosition");
        const auto* windowPoint = windowPosition ? std::get_if<Point>(&*windowPosition) : nullptr;
        const auto window = pid ? windowOf(*pid) : std::nullopt;
        Point offset;
        if (windowPoint && window && window->bounds && windowPoint->x == 0 && windowPoint->y == 0)
            offset = window->bounds->origin;
        const auto center = localCenterOf(element);
        if (!center)
            return std::nullopt;
        return Point{center->x + offset.x, center->y + offset.y};
    }

    static std::optional<Point> localCenterOf(const Element& element)
    {
        const auto position = attribute(element, "AXPosition");
        const auto size = attribute(element, "AXSize");
        const auto* point = position ? std::get_if<Point>(&*position) : nullptr;
        const auto* extent = size ? std::get_if<Size>(&*size) : nullptr;
        if (!point || !extent)
            return std::nullopt;
        return Point{point->x + extent->width / 2, point->y + extent->height / 2};
    }

    // Foreground input, as the provider's foreground delivery posts it.
    static void click(Point point, std::optional<std::int32_t> pid = std::nullopt, std::uint32_t window = 0)
    {
        const auto source = backends_->input().createSource(pid ? EventSourceState::privateState : EventSourceState::combinedSession);
        for (const int type : {MouseEventType::mouseMoved, MouseEventType::leftMouseDown, MouseEventType::leftMouseUp}) {
            auto event = backends_->input().createMouseEvent(source, type, point, MouseButtonNumber::left);
            ASSERT_TRUE(event);
            event->integerFields[EventField::mouseEventClickState] = 1;
            if (pid) {
                event->integerFields[EventField::windowUnderMousePointer] = window;
                event->integerFields[EventField::windowUnderMousePointerThatCanHandleThisEvent] = window;
                backends_->input().postToPid(*pid, *event);
            } else {
                backends_->input().post(*event);
            }
            std::this_thread::sleep_for(25ms);
        }
    }

    static void postKey(std::uint16_t virtualKey, bool down, std::uint64_t flags, std::optional<std::int32_t> pid, std::uint32_t window)
    {
        auto event = backends_->input().createKeyboardEvent(std::nullopt, virtualKey, down);
        ASSERT_TRUE(event);
        event->flags = flags;
        if (pid) {
            event->integerFields[EventField::windowUnderMousePointer] = window;
            backends_->input().postToPid(*pid, *event);
        } else {
            backends_->input().post(*event);
        }
    }

    // cmd+key: the modifier pressed, the key pressed and released with its flag, the modifier released.
    static void pressWithCommand(std::uint16_t virtualKey, std::optional<std::int32_t> pid = std::nullopt, std::uint32_t window = 0)
    {
        postKey(commandKey, true, EventFlags::command, pid, window);
        postKey(virtualKey, true, EventFlags::command, pid, window);
        postKey(virtualKey, false, EventFlags::command, pid, window);
        postKey(commandKey, false, 0, pid, window);
    }

    // Typing as the provider types: one key down and up per UTF-16 code unit, carrying it.
    static void type(const std::u16string& text, std::optional<std::int32_t> pid = std::nullopt, std::uint32_t window = 0)
    {
        for (const char16_t unit : text) {
            for (const bool down : {true, false}) {
                auto event = backends_->input().createKeyboardEvent(std::nullopt, 0, down);
                ASSERT_TRUE(event);
                event->unicodeString = std::u16string(1, unit);
                if (pid) {
                    event->integerFields[EventField::windowUnderMousePointer] = window;
                    backends_->input().postToPid(*pid, *event);
                } else {
                    backends_->input().post(*event);
                }
            }
        }
    }

    // The editor's text area, clicked so that it has the keyboard focus.
    static Element focusEditorText(pid_t pid)
    {
        const Element text = findEventually(pid, "AXTextArea");
        const auto center = centerOf(text);
        EXPECT_TRUE(center) << "the editor's text area has no frame";
        if (center)
            click(*center);
        EXPECT_TRUE(eventually(effectBound, [&] { return attribute(text, "AXFocused") == AccessibilityValue{true}; }))
            << "the text area never took the focus";
        return text;
    }

    static bool valueIs(const Element& element, const std::string& expected) { return stringAttribute(element, "AXValue") == expected; }
};

TEST_F(X11InputTest, TypingPutsAsciiAccentedEuroAndEmojiTextIntoTheEditor)
{
    const pid_t editor = launchEditor("typing.txt", "");
    ASSERT_NE(editor, 0);
    const Element text = focusEditorText(editor);
    // Shifted letters and punctuation, Latin-1 letters the US layout lacks, the euro sign and an
    // emoji sent as a split surrogate pair: the last three need spare keycodes.
    const std::string expected = "Hello, World! h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80 ~_";
    type(u"Hello, World! h\u00E9llo \u20AC \U0001F600 ~_");
    EXPECT_TRUE(eventually(effectBound, [&] { return valueIs(text, expected); })) << stringAttribute(text, "AXValue");
}

TEST_F(X11InputTest, SpareKeycodesAreEmptiedAgainOnceTypingIsIdle)
{
    const pid_t editor = launchEditor("spare.txt", "");
    ASSERT_NE(editor, 0);
    const Element text = focusEditorText(editor);
    type(u"\u20AC\u00E9");
    ASSERT_TRUE(eventually(effectBound, [&] { return valueIs(text, "\xE2\x82\xAC\xC3\xA9"); })) << stringAttribute(text, "AXValue");
    // Read the mapping through a connection of our own.
    const auto mapsEuro = [] {
        return backends_->x11().use([](Display* display, X11Connection::ErrorTrap&) {
            int minimum = 0, maximum = 0, perKeycode = 0;
            XDisplayKeycodes(display, &minimum, &maximum);
            KeySym* keysyms = XGetKeyboardMapping(display, static_cast<KeyCode>(minimum), maximum - minimum + 1, &perKeycode);
            bool found = false;
            for (int index = 0; keysyms && index < (maximum - minimum + 1) * perKeycode; ++index)
                found = found || keysyms[index] == 0x10020AC;
            if (keysyms)
                XFree(keysyms);
            return found;
        });
    };
    EXPECT_TRUE(eventually(X11EventPoster::spareKeycodeRestoreDelay + 3000ms, [&] { return !mapsEuro(); }));
}

TEST_F(X11InputTest, CommandASelectsAllSoThatTypingReplacesTheText)
{
    const pid_t editor = launchEditor("replace.txt", "old line one\nold line two");
    ASSERT_NE(editor, 0);
    const Element text = focusEditorText(editor);
    ASSERT_TRUE(eventually(effectBound, [&] { return valueIs(text, "old line one\nold line two"); }));
    pressWithCommand(keyA);
    type(u"new");
    EXPECT_TRUE(eventually(effectBound, [&] { return valueIs(text, "new"); })) << stringAttribute(text, "AXValue");
}

TEST_F(X11InputTest, ClickingACalculatorButtonShowsItsDigit)
{
    const pid_t calculator = launch(testing::ApplicationCatalogue::calculator());
    ASSERT_NE(calculator, 0);
    const Element seven = findEventually(calculator, "AXButton", sevenButtonTitle);
    ASSERT_FALSE(seven.isEmpty());
    const auto center = centerOf(seven);
    ASSERT_TRUE(center);
    click(*center);
    std::this_thread::sleep_for(150ms);
    click(*center);
    // The calculator shows what was entered in its editable display.
    EXPECT_TRUE(eventually(effectBound, [&] { return stringAttribute(find(calculator, "AXTextArea"), "AXValue") == "77"; }))
        << stringAttribute(find(calculator, "AXTextArea"), "AXValue");
}

TEST_F(X11InputTest, WheelLinesScrollTheEditor)
{
    std::string lines;
    for (int line = 1; line <= 300; ++line)
        lines += "line " + std::to_string(line) + "\n";
    const pid_t editor = launchEditor("long.txt", lines);
    ASSERT_NE(editor, 0);
    const Element text = findEventually(editor, "AXTextArea");
    const auto center = centerOf(text);
    ASSERT_TRUE(center);
    ASSERT_TRUE(eventually(effectBound, [&] { return !scrollPositions(editor).empty(); })) << "the editor shows no scroll bar value";
    const auto before = scrollPositions(editor);
    auto event = backends_->input().createScrollWheelEvent(std::nullopt, ScrollEventUnit::line, 2, -12, 0, 0);
    ASSERT_TRUE(event);
    event->location = *center;
    backends_->input().post(*event);
    EXPECT_TRUE(eventually(effectBound, [&] { return scrollPositions(editor) != before; }));
}

// What the toolkits do with input posted to their process (XSendEvent, marked as sent):
// GTK 3 (mousepad) and GTK 4 (gnome-calculator) take their input through XInput 2 and ignore
// sent core events, so background delivery there ends unverifiable with the foreground
// escalation; Chromium handles sent clicks and keys, even while another window has the focus.
TEST_F(X11InputTest, Gtk3EditorIgnoresSentKeysAndClicks)
{
    const pid_t editor = launchEditor("sent.txt", "unchanged");
    ASSERT_NE(editor, 0);
    const Element text = focusEditorText(editor);
    const auto window = windowOf(editor);
    ASSERT_TRUE(window);
    type(u"sent", editor, *window->number);
    pressWithCommand(keyA, editor, *window->number);
    pressWithCommand(keyX, editor, *window->number);
    const auto center = centerOf(text);
    ASSERT_TRUE(center);
    click(Point{center->x, center->y + 40}, editor, *window->number);
    EXPECT_FALSE(eventually(absenceBound, [&] { return !valueIs(text, "unchanged"); })) << stringAttribute(text, "AXValue");
    // The same keys through XTest reach it.
    type(u"!");
    EXPECT_TRUE(eventually(effectBound, [&] { return stringAttribute(text, "AXValue").find('!') != std::string::npos; }));
}

TEST_F(X11InputTest, Gtk4CalculatorIgnoresSentClicksAndKeys)
{
    const pid_t calculator = launch(testing::ApplicationCatalogue::calculator());
    ASSERT_NE(calculator, 0);
    const Element seven = findEventually(calculator, "AXButton", sevenButtonTitle);
    const auto center = centerOf(seven);
    ASSERT_TRUE(center);
    const auto window = windowOf(calculator);
    ASSERT_TRUE(window);
    click(*center, calculator, *window->number);
    type(u"5", calculator, *window->number);
    EXPECT_FALSE(eventually(absenceBound, [&] { return !stringAttribute(find(calculator, "AXTextArea"), "AXValue").empty(); }))
        << stringAttribute(find(calculator, "AXTextArea"), "AXValue");
    // The same click through XTest reaches it.
    click(*center);
    EXPECT_TRUE(eventually(effectBound, [&] { return stringAttribute(find(calculator, "AXTextArea"), "AXValue") == "7"; }));
}

TEST_F(X11InputTest, ChromiumHandlesSentClicksAndKeysEvenWithoutTheFocus)
{
    const pid_t browser = launchChromium();
    ASSERT_NE(browser, 0);
    const auto window = windowOf(browser);
    ASSERT_TRUE(window);
    // The page's origin is below the browser's own toolbar: its controls are found through AT-SPI.
    const Element pressButton = findEventually(browser, "AXButton", "Press");
    const auto buttonCenter = centerOf(pressButton);
    ASSERT_TRUE(buttonCenter) << "the page's button has no frame";
    const Element field = findEventually(browser, "AXTextField");
    const auto fieldCenter = centerOf(field);
    ASSERT_TRUE(fieldCenter) << "the page's field has no frame";

    // Sent keys type into the focused field of the focused browser, as XTest keys do.
    click(*fieldCenter);
    ASSERT_TRUE(eventually(effectBound, [&] { return attribute(field, "AXFocused") == AccessibilityValue{true}; }))
        << "the field never took the focus";
    type(u"no", browser, *window->number);
    EXPECT_TRUE(eventually(effectBound, [&] { return valueIs(field, "no"); })) << stringAttribute(field, "AXValue");
    type(u"hi");
    EXPECT_TRUE(eventually(effectBound, [&] { return valueIs(field, "nohi"); })) << stringAttribute(field, "AXValue");

    // While another application has the focus, a sent click presses the button, and sent keys
    // type into the field a sent click chose.
    const pid_t editor = launchEditor("front.txt", "");
    ASSERT_NE(editor, 0);
    focusEditorText(editor);
    click(*buttonCenter, browser, *window->number);
    EXPECT_TRUE(eventually(effectBound, [&] { return titleOf(browser).rfind("clicks 1", 0) == 0; })) << titleOf(browser);
    click(*fieldCenter, browser, *window->number);
    type(u"!", browser, *window->number);
    EXPECT_TRUE(eventually(effectBound, [&] { return stringAttribute(field, "AXValue").find('!') != std::string::npos; }))
        << stringAttribute(field, "AXValue");
}

TEST_F(X11InputTest, PastingAStringPutsItIntoTheEditor)
{
    const pid_t editor = launchEditor("paste.txt", "");
    ASSERT_NE(editor, 0);
    const Element text = focusEditorText(editor);
    const auto before = backends_->pasteboard().changeCount();
    ASSERT_TRUE(backends_->pasteboard().setString("pasted \xE2\x9C\x93 text"));
    // The write's own change is counted before it answers.
    EXPECT_EQ(backends_->pasteboard().changeCount(), before + 1);
    pressWithCommand(keyV);
    EXPECT_TRUE(eventually(effectBound, [&] { return valueIs(text, "pasted \xE2\x9C\x93 text"); })) << stringAttribute(text, "AXValue");
}

TEST_F(X11InputTest, TextCopiedInTheEditorIsReadWithAGrownChangeCount)
{
    const pid_t editor = launchEditor("copy.txt", "copied words");
    ASSERT_NE(editor, 0);
    const Element text = focusEditorText(editor);
    ASSERT_TRUE(eventually(effectBound, [&] { return valueIs(text, "copied words"); }));
    const auto before = backends_->pasteboard().changeCount();
    pressWithCommand(keyA);
    pressWithCommand(keyC);
    ASSERT_TRUE(eventually(effectBound, [&] { return backends_->pasteboard().changeCount() > before; })) << "no change was counted";
    const auto items = backends_->pasteboard().items();
    ASSERT_EQ(items.size(), 1u);
    std::map<std::string, std::string> byType(items[0].representations.begin(), items[0].representations.end());
    EXPECT_EQ(byType["UTF8_STRING"], "copied words");
    EXPECT_FALSE(byType.contains("TARGETS"));
    EXPECT_FALSE(byType.contains("TIMESTAMP"));
}

TEST_F(X11InputTest, SavedItemsWrittenBackAreServedToOtherClientsAndPastable)
{
    // A second client on its own connection reads what the first one serves.
    const auto reader = X11Pasteboard::create();
    ASSERT_TRUE(reader);
    const PasteboardItem saved{
        {{"UTF8_STRING", "saved \xC3\xA9 text"}, {"text/html", "<b>saved</b>"}, {"application/x-orvane", std::string("a\0b", 3)}}};
    const auto before = reader->changeCount();
    ASSERT_TRUE(backends_->pasteboard().setString("something else"));
    ASSERT_TRUE(backends_->pasteboard().writeItems({saved}));
    EXPECT_TRUE(eventually(effectBound, [&] { return reader->changeCount() >= before + 2; })) << reader->changeCount() - before;
    const auto items = reader->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], saved);
    // The writer answers from what it stores, under the same names.
    EXPECT_EQ(backends_->pasteboard().items(), std::vector<PasteboardItem>{saved});

    const pid_t editor = launchEditor("restored.txt", "");
    ASSERT_NE(editor, 0);
    const Element text = focusEditorText(editor);
    pressWithCommand(keyV);
    EXPECT_TRUE(eventually(effectBound, [&] { return valueIs(text, "saved \xC3\xA9 text"); })) << stringAttribute(text, "AXValue");
}

TEST_F(X11InputTest, ClearingEmptiesThePasteboardForEveryone)
{
    const auto reader = X11Pasteboard::create();
    ASSERT_TRUE(reader);
    ASSERT_TRUE(backends_->pasteboard().setString("soon gone"));
    ASSERT_TRUE(eventually(effectBound, [&] { return !reader->items().empty(); }));
    const auto count = backends_->pasteboard().clearContents();
    EXPECT_EQ(count, backends_->pasteboard().changeCount());
    EXPECT_TRUE(reader->items().empty());
    EXPECT_TRUE(backends_->pasteboard().items().empty());
}

TEST_F(X11InputTest, BackendsWhoseServerWentAwayAnswerAtOnceAndKeepTheProcess)
{
    HeadlessDesktopOptions options;
    options.windowManager = false;
    options.accessibility = false;
    std::string error;
    auto other = HeadlessDesktop::start(options, error);
    ASSERT_TRUE(other) << error;
    other->useInThisProcess();
    auto poster = X11EventPoster::create();
    auto pasteboard = X11Pasteboard::create();
    desktop_->useInThisProcess();
    ASSERT_TRUE(poster);
    ASSERT_TRUE(pasteboard);
    ASSERT_TRUE(pasteboard->setString("before"));
    const auto count = pasteboard->changeCount();
    other.reset();

    const auto started = std::chrono::steady_clock::now();
    auto event = poster->createMouseEvent(std::nullopt, MouseEventType::leftMouseDown, Point{10, 10}, MouseButtonNumber::left);
    ASSERT_TRUE(event);
    poster->post(*event);
    auto key = poster->createKeyboardEvent(std::nullopt, 0, true);
    ASSERT_TRUE(key);
    key->unicodeString = std::u16string(1, u'\u20AC');
    poster->post(*key);
    event->integerFields[EventField::windowUnderMousePointer] = 1;
    poster->postToPid(1, *event);
    EXPECT_TRUE(poster->connectionLost());
    EXPECT_FALSE(pasteboard->setString("after"));
    EXPECT_TRUE(pasteboard->items().empty());
    // The server's closing may still have counted the end of the ownership.
    EXPECT_GE(pasteboard->changeCount(), count);
    // Nothing waited for its full bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, X11Pasteboard::requestBound);
}

} // namespace
} // namespace orvane
