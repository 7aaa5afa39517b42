#include "core/snapshot/tree_renderer.hpp"
#include "scripted/scripted_accessibility.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using Call = ScriptedAccessibility::Call;
using N = ScriptedNode;
using Lines = std::vector<std::string>;

const Rect windowBounds{{100, 50}, {800, 600}};

class TreeRendererTest : public ::testing::Test {
protected:
    // Renders a window holding `nodes`; the window is at windowBounds.
    TreeRenderer& render(std::vector<ScriptedNode> nodes, bool compactBrowserTabs = false, std::optional<std::string> focusedKey = {})
    {
        ScriptedNode window("AXWindow");
        window.key("window").roleDescription("standard window").title("Groceries").frame(100, 50, 800, 600).children(std::move(nodes));
        desktop_.addApplication(412, "Notes", {window});
        std::optional<Element> focused;
        if (focusedKey)
            focused = desktop_.element(*focusedKey);
        renderer_.emplace(desktop_, windowBounds, focused, compactBrowserTabs);
        renderer_->renderWindow(desktop_.element("window"));
        return *renderer_;
    }
    Element at(const std::string& key) { return desktop_.element(key); }

    ScriptedAccessibility desktop_;
    std::optional<TreeRenderer> renderer_;
};

TEST_F(TreeRendererTest, RendersIndentedLinesRecordsAndFocus)
{
    auto& renderer = render(
        {
            N("AXButton").key("share").roleDescription("button").title("Share").attribute("AXEnabled", false).actions({"AXPress"}).frame(110, 60, 40, 20),
            N("AXTextArea").key("text").roleDescription("text area").value("milk, eggs"),
        },
        false, "text");
    EXPECT_EQ(renderer.lines(), (Lines{"0 standard window Groceries", "\t1 button (disabled) Share", "\t2 text area, Value: milk, eggs"}));
    EXPECT_EQ(renderer.focusedElementId(), 2);
    EXPECT_EQ(renderer.focusedSummary(), "2 text area, Value: milk, eggs");
    EXPECT_FALSE(renderer.truncated());

    const auto& share = *renderer.records().at(1);
    EXPECT_EQ(share.index, 1);
    EXPECT_EQ(share.element, at("share"));
    EXPECT_EQ(share.role, "button");
    EXPECT_EQ(share.name, "Share");
    EXPECT_EQ(share.localFrame, (Rect{{10, 10}, {40, 20}}));
    EXPECT_EQ(share.actions, Lines{"AXPress"});
    EXPECT_EQ(share.traits, Lines{"disabled"});
    EXPECT_EQ(share.signature,
        "AXButton\x1f"
        "button\x1f"
        "Share\x1f\x1f\x1f\x1f");
    EXPECT_EQ(share.source, "ax");
    EXPECT_EQ(renderer.records().at(2)->name, "milk, eggs");
    EXPECT_EQ(renderer.records().at(2)->localFrame, std::nullopt);
    EXPECT_EQ(desktop_.prefetchHints(), 1);
}

TEST_F(TreeRendererTest, EachAttributeIsAskedAtMostOnceAndUnadvertisedNever)
{
    render(
        {
            N("AXGroup").children({N("AXStaticText").value("Price").unadvertised("AXTitle"), N("AXStaticText").value("12 USD")}),
            N("AXRow").key("row").children({N("AXCell").child(N("AXStaticText").value("Alice")),
                N("AXCell").child(N("AXStaticText").value("42"))}),
            N("AXLink").key("link").attribute("AXURL", AccessibilityURL{"https://x.test"}).child(N("AXStaticText").value("Docs")),
            N("AXTextField").key("field").title("Email").settable("AXValue").unadvertised("AXPlaceholderValue"),
            N("AXScrollArea").key("tabs").children({N("AXTab").title("One"), N("AXTab").title("Two")}),
        },
        true);
    EXPECT_EQ(desktop_.mostCallsForOneQuestion(), 1);
    EXPECT_EQ(desktop_.calls(at("field"), Call::attributeValue, "AXPlaceholderValue"), 0);
    EXPECT_EQ(renderer_->lines()[1], "\t1 container, Text: Price 12 USD");
    EXPECT_EQ(renderer_->lines()[2], "\t2 row Alice 42");
    EXPECT_EQ(renderer_->lines()[3], "\t\t3 cell Alice");
}

TEST_F(TreeRendererTest, StopsAt1200ElementsWithoutReadingTheRest)
{
    std::vector<ScriptedNode> buttons;
    for (int position = 0; position < 1500; ++position)
        buttons.push_back(std::move(N("AXButton").key("b" + std::to_string(position)).title("B" + std::to_string(position))));
    auto& renderer = render(std::move(buttons));
    EXPECT_EQ(renderer.records().size(), 1200u);
    EXPECT_EQ(renderer.records().rbegin()->first, 1199);
    EXPECT_TRUE(renderer.truncated());
    EXPECT_FALSE(renderer.maxDepthReached());
    EXPECT_EQ(desktop_.calls(at("b1400"), Call::attributeNames), 0);
}

TEST_F(TreeRendererTest, StopsBelowDepth63)
{
    ScriptedNode chain = std::move(N("AXList").key("deepest"));
    for (int depth = 63; depth >= 1; --depth)
        chain = std::move(N("AXList").key("d" + std::to_string(depth)).child(std::move(chain)));
    auto& renderer = render({std::move(chain)});
    EXPECT_EQ(renderer.lines().size(), 64u);
    EXPECT_EQ(renderer.lines().back(), std::string(63, '\t') + "63 list");
    EXPECT_TRUE(renderer.truncated());
    EXPECT_TRUE(renderer.maxDepthReached());
    EXPECT_EQ(desktop_.calls(at("deepest"), Call::attributeNames), 0);
}

TEST_F(TreeRendererTest, SkipsAChildThatIsItsOwnAncestor)
{
    auto& renderer = render({N("AXList").key("list").children({N("AXButton").title("A")}).elements("AXChildren", {"window", "list"})});
    EXPECT_EQ(renderer.lines(), (Lines{"0 standard window Groceries", "\t1 list"}));
    EXPECT_FALSE(renderer.truncated());
}

// Rows 10 points high, laid out downwards from y = 0.
std::vector<ScriptedNode> rows(int count)
{
    std::vector<ScriptedNode> nodes;
    for (int position = 0; position < count; ++position) {
        const double y = position * 10.0;
        nodes.push_back(std::move(N("AXRow").key("r" + std::to_string(position)).title("Row " + std::to_string(position)).frame(0, y, 100, 10)));
    }
    return nodes;
}

std::vector<std::string> rowKeys(int count)
{
    std::vector<std::string> keys;
    for (int position = 0; position < count; ++position)
        keys.push_back("r" + std::to_string(position));
    return keys;
}

TEST_F(TreeRendererTest, BigTablesShowOnlyTheirVisibleRows)
{
    auto& renderer = render({N("AXTable").key("table").frame(0, 1000, 100, 120).children(rows(500)).elements("AXRows", rowKeys(500))});
    Lines expected = {"0 standard window Groceries", "\t1 table"};
    for (int row = 100; row < 112; ++row)
        expected.push_back("\t\t" + std::to_string(row - 98) + " row Row " + std::to_string(row));
    EXPECT_EQ(renderer.lines(), expected);
    EXPECT_EQ(desktop_.calls(at("r200"), Call::attributeValue, "AXRole"), 0);
}

TEST_F(TreeRendererTest, TablesWithoutVisibleRowsShowTheFirst20)
{
    auto& renderer = render({N("AXOutline").frame(0, 99999, 100, 10).children(rows(50)).elements("AXRows", rowKeys(50))});
    ASSERT_EQ(renderer.lines().size(), 22u);
    EXPECT_EQ(renderer.lines()[2], "\t\t2 row Row 0");
    EXPECT_EQ(renderer.lines()[21], "\t\t21 row Row 19");
}

TEST_F(TreeRendererTest, SecureTextIsRedactedInLineAndRecord)
{
    auto& renderer = render({N("AXTextField").key("pw").subrole("AXSecureTextField").label("Password").value("hunter2")});
    EXPECT_EQ(renderer.lines()[1], "\t1 text field Password, Value: [redacted]");
    EXPECT_EQ(renderer.records().at(1)->value, "[redacted]");
    EXPECT_EQ(desktop_.calls(at("pw"), Call::attributeValue, "AXValue"), 0);
}

TEST_F(TreeRendererTest, NumbersAreShownInDecimal)
{
    auto& renderer
        = render({N("AXSlider").value(0.25), N("AXCheckBox").title("On").value(std::int64_t{1}), N("AXCheckBox").title("Off").value(false)});
    EXPECT_EQ(renderer.lines(),
        (Lines{"0 standard window Groceries", "\t1 slider, Value: 0.25", "\t2 check box On, Value: 1", "\t3 check box Off, Value: 0"}));
}

TEST_F(TreeRendererTest, AnonymousGroupsOutsideWebAreasAreFlattened)
{
    auto& renderer = render({
        N("AXGroup").children({N("AXButton").title("A"), N("AXButton").title("B")}),
        N("AXWebArea")
            .title("Page")
            .children({
                N("AXGroup").children({N("AXButton").title("C"), N("AXButton").title("D"), N("AXButton").title("E")}),
                N("AXGroup").child(N("AXButton").title("F")),
            }),
    });
    EXPECT_EQ(renderer.lines(),
        (Lines{"0 standard window Groceries", "\t1 button A", "\t2 button B", "\t3 html content Page", "\t\t4 container",
            "\t\t\t5 button C", "\t\t\t6 button D", "\t\t\t7 button E", "\t\t8 button F"}));
}

TEST_F(TreeRendererTest, ControlsThatDescribeThemselvesHideTheirChildren)
{
    auto& renderer = render({
        N("AXButton").title("Named").child(N("AXImage").title("icon")),
        N("AXButton").child(N("AXImage").title("bare")),
        N("AXLink").attribute("AXURL", AccessibilityURL{"/a"}).child(N("AXStaticText").value("Go")),
    });
    EXPECT_EQ(renderer.lines(),
        (Lines{"0 standard window Groceries", "\t1 button Named", "\t2 button", "\t\t3 image bare", "\t4 link [Go](/a)"}));
}

TEST_F(TreeRendererTest, PlainTextContainersBecomeOneLineUnlessTooLong)
{
    auto& renderer = render({
        N("AXGroup").label("").children({N("AXStaticText").value("Price"), N("AXStaticText").value("12 USD")}),
        N("AXGroup").children({N("AXStaticText").roleDescription("text").value(std::string(79, 'a')),
            N("AXStaticText").roleDescription("text").value(std::string(79, 'b')),
            N("AXStaticText").roleDescription("text").value(std::string(79, 'c'))}),
    });
    EXPECT_EQ(renderer.lines(),
        (Lines{"0 standard window Groceries", "\t1 container, Text: Price 12 USD", "\t2 text " + std::string(79, 'a'),
            "\t3 text " + std::string(79, 'b'), "\t4 text " + std::string(79, 'c')}));
    EXPECT_EQ(renderer.records().at(1)->name, "Price 12 USD");
}

// Tabs are named "Tab n" unless wrapped, in which case each sits alone in an anonymous group
// and shows only its value (0, or 1 when selected).
std::vector<ScriptedNode> tabStrip(int count, int selected, bool wrapped)
{
    std::vector<ScriptedNode> nodes;
    nodes.push_back(std::move(N("AXButton").title("New Tab")));
    for (int position = 0; position < count; ++position) {
        ScriptedNode tab("AXRadioButton");
        tab.roleDescription("tab").key("tab" + std::to_string(position));
        if (!wrapped)
            tab.title("Tab " + std::to_string(position));
        if (position == selected || wrapped)
            tab.value(std::int64_t{position == selected ? 1 : 0});
        nodes.push_back(wrapped ? std::move(N("AXGroup").child(std::move(tab))) : std::move(tab));
    }
    return nodes;
}

TEST_F(TreeRendererTest, LongBrowserTabStripsKeepOnlyTheSelectedTab)
{
    auto& renderer = render({N("AXGroup").title("Tab Bar").children(tabStrip(30, 7, false))}, true);
    EXPECT_EQ(renderer.lines(),
        (Lines{"0 standard window Groceries", "\t1 container Tab Bar", "\t\t2 button New Tab", "\t\t3 tab Tab 7, Value: 1",
            "\t\t... 29 inactive browser tabs omitted"}));
}

TEST_F(TreeRendererTest, TabStripsAreLeftAloneForOtherApps)
{
    auto& renderer = render({N("AXGroup").title("Tab Bar").children(tabStrip(30, 7, false))}, false);
    EXPECT_EQ(renderer.lines().size(), 33u);
}

// The tab pattern wants the role text followed by the end, a trait list or a comma segment,
// so these tabs show a value rather than a name.
TEST_F(TreeRendererTest, PostPassCompactsTabsOnlyRecognisableAfterRendering)
{
    auto& renderer = render({N("AXScrollArea").children(tabStrip(12, 3, true))}, true, "tab5");
    EXPECT_EQ(renderer.lines(),
        (Lines{"0 standard window Groceries", "\t1 scroll area", "\t\t2 button New Tab", "\t\t... 11 inactive browser tabs omitted",
            "\t\t6 tab, Value: 1"}));
    EXPECT_EQ(renderer.records().size(), 4u);
    EXPECT_TRUE(renderer.records().contains(6));
    EXPECT_FALSE(renderer.records().contains(8));
    EXPECT_EQ(renderer.focusedElementId(), std::nullopt);
    EXPECT_EQ(renderer.focusedSummary(), std::nullopt);
}

TEST_F(TreeRendererTest, DeadElementsRenderAsUnknownAndTheWalkGoesOn)
{
    auto& renderer = render({N("AXButton").unresponsive(), N("AXButton").title("Alive")});
    EXPECT_EQ(renderer.lines(), (Lines{"0 standard window Groceries", "\t1 button Alive"}));
    // The rendering knows it is not whole.
    EXPECT_EQ(renderer.reader().unreadElementCount(), 1u);
}

TEST_F(TreeRendererTest, ElementsThatAnswerWithoutValuesAreNotCountedUnread)
{
    auto& renderer = render({N("AXButton").noValue("AXTitle"), N("AXGroup").attributeNamesFail().child(N("AXButton").title("Alive"))});
    EXPECT_EQ(renderer.reader().unreadElementCount(), 0u);
}

} // namespace
} // namespace orvane
