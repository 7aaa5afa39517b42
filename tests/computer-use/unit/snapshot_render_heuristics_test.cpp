#include "core/snapshot/snapshot_render_heuristics.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace H = SnapshotRenderHeuristics;

SnapshotRenderNode node(std::string role)
{
    SnapshotRenderNode result;
    result.role = std::move(role);
    return result;
}

struct LineCase {
    const char* what;
    std::int64_t index;
    SnapshotRenderNode node;
    std::string line;
};

SnapshotRenderNode with(SnapshotRenderNode base, auto&& change)
{
    change(base);
    return base;
}

TEST(SnapshotRenderHeuristicsTest, LinesHaveTheExactShape)
{
    const std::vector<LineCase> cases = {
        {"button with title", 3, with(node("AXButton"), [](auto& n) { n.roleDescription = "button"; n.title = "Save"; }), "3 button Save"},
        {"traits", 8, with(node("AXCheckBox"), [](auto& n) {
             n.roleDescription = "check box";
             n.traits = {"selected", "settable"};
             n.title = "Remember me";
         }),
            "8 check box (selected, settable) Remember me"},
        {"markdown link escapes brackets", 12, with(node("AXLink"), [](auto& n) { n.linkText = "Docs [beta]"; n.url = "/docs"; }),
            "12 link [Docs \\[beta\\]](/docs)"},
        {"link text backslash doubled before brackets", 1, with(node("AXLink"), [](auto& n) { n.linkText = "a\\[b"; n.url = "u"; }),
            "1 link [a\\\\\\[b](u)"},
        {"link without url falls back to label", 2, with(node("AXLink"), [](auto& n) { n.linkText = "Docs"; n.label = "Open docs"; }),
            "2 link Open docs"},
        {"link description is never repeated", 2, with(node("AXLink"), [](auto& n) { n.label = "Home"; n.url = "/"; }), "2 link [Home](/)"},
        {"text field with value and placeholder", 15, with(node("AXTextField"), [](auto& n) {
             n.roleDescription = "text field";
             n.value = "hello";
             n.placeholder = "Search";
         }),
            "15 text field, Value: hello, Placeholder: Search"},
        {"placeholder without name or value", 16, with(node("AXTextField"), [](auto& n) {
             n.roleDescription = "text field";
             n.placeholder = "Search";
         }),
            "16 text field Placeholder: Search"},
        {"placeholder with a value that sanitizes to nothing", 16, with(node("AXTextField"), [](auto& n) {
             n.value = "";
             n.placeholder = "Search";
         }),
            "16 text field Placeholder: Search"},
        {"placeholder equal to value hidden", 4, with(node("AXTextField"), [](auto& n) { n.value = "x"; n.placeholder = "x"; }),
            "4 text field, Value: x"},
        {"container summary", 20, with(node("AXGroup"), [](auto& n) { n.summary = "Price 12 USD"; }), "20 container, Text: Price 12 USD"},
        {"scroll area actions", 31, with(node("AXScrollArea"), [](auto& n) {
             n.roleDescription = "scroll area";
             n.rawActions = {"AXScrollUpByPage", "AXScrollDownByPage", "AXScrollLeftByPage"};
         }),
            "31 scroll area, Secondary Actions: scroll up, scroll down"},
        {"title line feed becomes space", 5, with(node("AXButton"), [](auto& n) { n.title = "Save\nAll"; }), "5 button Save All"},
        {"row shows its summary as name", 6, with(node("AXRow"), [](auto& n) { n.rowSummary = "Alice 42"; }), "6 row Alice 42"},
        {"button without title shows label", 7, with(node("AXButton"), [](auto& n) { n.label = "Close"; }), "7 button Close"},
        {"label equal to name not repeated", 7, with(node("AXButton"), [](auto& n) { n.title = "Close"; n.label = "Close"; }),
            "7 button Close"},
        {"label different from title", 7, with(node("AXButton"), [](auto& n) { n.title = "X"; n.label = "Close"; }),
            "7 button X, Description: Close"},
        {"menu bar item has no role text", 9, with(node("AXMenuBarItem"), [](auto& n) { n.title = "File"; }), "9 File"},
        {"menu bar item traits follow the index", 9, with(node("AXMenuBarItem"), [](auto& n) { n.traits = {"selected"}; }),
            "9 (selected)"},
        {"numeric heading value hidden", 10, with(node("AXHeading"), [](auto& n) { n.title = "Intro"; n.value = "2"; }), "10 heading Intro"},
        {"mixed heading value shown", 10, with(node("AXHeading"), [](auto& n) { n.title = "Intro"; n.value = "2a"; }),
            "10 heading Intro, Value: 2a"},
        {"static text value after a space", 11, with(node("AXStaticText"), [](auto& n) {
             n.roleDescription = "text";
             n.value = "Hello";
         }),
            "11 text Hello"},
        {"value equal to name hidden", 11, with(node("AXStaticText"), [](auto& n) { n.title = "Hi"; n.value = "Hi"; }), "11 static text Hi"},
        {"row summary text after a differing name", 13, with(node("AXRow"), [](auto& n) { n.title = "R"; n.rowSummary = "a b"; }),
            "13 row R, Text: a b"},
        {"web area named by value", 14, with(node("AXWebArea"), [](auto& n) { n.value = "Page"; }), "14 html content Page"},
        {"web area keeps its role description's case", 14, with(node("AXWebArea"), [](auto& n) { n.roleDescription = "HTML Content"; }),
            "14 HTML Content"},
        {"role description lower-cased", 0, with(node("AXWindow"), [](auto& n) { n.roleDescription = "Standard Window"; }),
            "0 standard window"},
        {"unknown role without AX prefix kept", 0, node("Custom"), "0 Custom"},
        {"carriage return and line feed are two spaces", 1, with(node("AXButton"), [](auto& n) { n.title = "a\r\nb"; }),
            "1 button a  b"},
        {"zoom action", 2, with(node("AXWindow"), [](auto& n) { n.rawActions = {"AXRaise", "AXZoomWindow"}; }),
            "2 window, Secondary Actions: zoom the window"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(H::line(testCase.index, testCase.node), testCase.line) << testCase.what;
}

TEST(SnapshotRenderHeuristicsTest, RoleTextSpellsRolesWithoutDescription)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AXGroup", "container"},
        {"AXUnknown", "container"},
        {"AXLink", "link"},
        {"AXWebArea", "html content"},
        {"AXMenuBarItem", ""},
        {"AXScrollArea", "scroll area"},
        {"AXURLField", "u r l field"},
        {"AXTextField", "text field"},
        {"Plain", "Plain"},
    };
    for (const auto& [role, text] : cases)
        EXPECT_EQ(H::roleText(node(role)), text) << role;
    auto described = node("AXGroup");
    described.roleDescription = "Panel";
    EXPECT_EQ(H::roleText(described), "container");
}

TEST(SnapshotRenderHeuristicsTest, ActionsAndCamelCase)
{
    EXPECT_EQ(H::splitCamelCase("ScrollUp"), "Scroll Up");
    EXPECT_EQ(H::splitCamelCase("URLField"), "U R L Field");
    EXPECT_EQ(H::splitCamelCase(""), "");
    EXPECT_EQ(H::prettyAction("AXScrollUpByPage"), "scroll up");
    EXPECT_EQ(H::prettyAction("AXIncrement"), "increment");
    EXPECT_EQ(H::prettyAction("AXZoomWindow"), "zoom the window");
    EXPECT_EQ(H::prettyAction("customDoIt"), "custom do it");

    using Actions = std::vector<std::string>;
    const Actions all = {"AXPress", "AXShowDefaultUI", "AXShowAlternateUI", "AXShowMenu", "AXScrollToVisible", "AXConfirm", "AXRaise",
        "AXCancel", "AXPick", "AXIncrement"};
    EXPECT_EQ(H::meaningfulActions(all, "AXButton"), (Actions{"AXCancel", "AXPick", "AXIncrement"}));
    EXPECT_EQ(H::meaningfulActions(all, "AXMenuItem"), (Actions{"AXIncrement"}));
    EXPECT_EQ(H::meaningfulActions(all, "AXMenu"), (Actions{"AXIncrement"}));
    const Actions scroll = {"AXScrollLeftByPage", "AXScrollRightByPage", "AXScrollDownByPage"};
    EXPECT_EQ(H::meaningfulActions(scroll, "AXScrollArea"), (Actions{"AXScrollDownByPage"}));
    EXPECT_EQ(H::meaningfulActions({"AXScrollLeftByPage"}, "AXScrollArea"), (Actions{"AXScrollLeftByPage"}));
    EXPECT_EQ(H::meaningfulActions(scroll, "AXGroup"), scroll);
}

TEST(SnapshotRenderHeuristicsTest, ValueSegments)
{
    struct Case {
        std::string roleText;
        std::optional<std::string> name;
        std::optional<std::string> value;
        std::optional<std::string> segment;
    };
    const std::vector<Case> cases = {
        {"button", std::nullopt, std::nullopt, std::nullopt},
        {"button", std::nullopt, "", std::nullopt},
        {"button", "x", "x", std::nullopt},
        {"heading", std::nullopt, "-12", std::nullopt},
        {"heading", std::nullopt, "+3", std::nullopt},
        {"heading", std::nullopt, "99999999999999999999", ", Value: 99999999999999999999"},
        {"heading", std::nullopt, "1.5", ", Value: 1.5"},
        {"heading", std::nullopt, "-", ", Value: -"},
        {"text", std::nullopt, "a\nb", " a b"},
        {"text entry area", std::nullopt, "v", " v"},
        {"scroll bar", std::nullopt, "0.5", " 0.5"},
        {"value indicator", std::nullopt, "3", " 3"},
        {"slider", std::nullopt, "3", ", Value: 3"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(H::formattedValueSegment(testCase.roleText, testCase.name, testCase.value), testCase.segment)
            << testCase.roleText << " " << testCase.value.value_or("(none)");
}

TEST(SnapshotRenderHeuristicsTest, ElisionKeepsPageStructureOnly)
{
    auto group = [](int children, std::optional<int> webAreaDepth) {
        auto n = node("AXGroup");
        n.childCount = children;
        n.webAreaDepth = webAreaDepth;
        return n;
    };
    EXPECT_FALSE(H::shouldElide(group(3, 2)));
    EXPECT_TRUE(H::shouldElide(group(3, std::nullopt)));
    EXPECT_TRUE(H::shouldElide(group(1, 2)));
    EXPECT_TRUE(H::shouldElide(with(group(1, std::nullopt), [](auto& n) { n.role = "AXUnknown"; })));
    EXPECT_FALSE(H::shouldElide(with(group(0, std::nullopt), [](auto& n) { n.label = "Toolbar"; })));
    EXPECT_FALSE(H::shouldElide(with(group(0, std::nullopt), [](auto& n) { n.traits = {"expanded"}; })));
    EXPECT_FALSE(H::shouldElide(with(group(0, std::nullopt), [](auto& n) { n.rawActions = {"AXIncrement"}; })));
    EXPECT_TRUE(H::shouldElide(with(group(0, std::nullopt), [](auto& n) { n.rawActions = {"AXPress"}; })));
    EXPECT_FALSE(H::shouldElide(with(group(0, std::nullopt), [](auto& n) { n.summary = "a b"; })));
    EXPECT_TRUE(H::shouldElide(with(group(0, std::nullopt), [](auto& n) { n.summary = ""; })));
    EXPECT_FALSE(H::shouldElide(with(group(0, std::nullopt), [](auto& n) { n.role = "AXList"; })));
}

TEST(SnapshotRenderHeuristicsTest, ChildrenAreSuppressedBelowDescriptiveControls)
{
    EXPECT_TRUE(H::shouldSuppressChildren(node("AXMenuBarItem")));
    EXPECT_TRUE(H::shouldSuppressChildren(with(node("AXButton"), [](auto& n) { n.title = "OK"; })));
    EXPECT_FALSE(H::shouldSuppressChildren(node("AXButton")));
    EXPECT_TRUE(H::shouldSuppressChildren(with(node("AXButton"), [](auto& n) { n.value = "1"; })));
    EXPECT_FALSE(H::shouldSuppressChildren(with(node("AXGroup"), [](auto& n) { n.title = "Panel"; })));
    EXPECT_TRUE(H::shouldSuppressChildren(with(node("AXLink"), [](auto& n) {
        n.linkText = "a";
        n.url = "/a";
    })));
    EXPECT_FALSE(H::shouldSuppressChildren(with(node("AXLink"), [](auto& n) { n.label = "a"; })));
    EXPECT_TRUE(H::shouldSuppressChildren(with(node("AXStaticText"), [](auto& n) { n.value = "Hi"; })));
}

TEST(SnapshotRenderHeuristicsTest, SecureTextProbeAndAdvertisedNames)
{
    for (const std::string role : {"AXTextField", "AXSecureTextField", "AXSearchField", "AXComboBox", "AXPasswordThing", "axtextarea"})
        EXPECT_TRUE(H::shouldProbeSecureTextMetadata(role)) << role;
    for (const std::string role : {"AXSlider", "AXButton", "AXGroup", ""})
        EXPECT_FALSE(H::shouldProbeSecureTextMetadata(role)) << role;
    EXPECT_TRUE(H::supportsAttribute("AXTitle", std::nullopt));
    const std::vector<std::string> advertised{"AXTitle"};
    EXPECT_TRUE(H::supportsAttribute("AXTitle", advertised));
    EXPECT_FALSE(H::supportsAttribute("AXDescription", advertised));
}

std::vector<SnapshotRenderNode> tabs(int count, std::set<int> selected)
{
    std::vector<SnapshotRenderNode> children;
    children.push_back(with(node("AXButton"), [](auto& n) { n.title = "New Tab"; }));
    for (int position = 0; position < count; ++position) {
        auto tab = node(position % 2 ? "AXTab" : "AXRadioButton");
        if (position % 2 == 0)
            tab.roleDescription = "Tab";
        if (selected.contains(position))
            tab.traits = {"selected"};
        children.push_back(tab);
    }
    return children;
}

TEST(SnapshotRenderHeuristicsTest, TabStripCompactionKeepsTheSelectedTab)
{
    const auto bar = with(node("AXGroup"), [](auto& n) { n.label = "Tab Bar"; });
    auto compaction = H::tabStripCompaction(bar, tabs(12, {4}));
    ASSERT_TRUE(compaction);
    EXPECT_EQ(compaction->omittedCount, 11);
    EXPECT_EQ(compaction->retainedIndexes, (std::set<std::size_t>{0, 5}));

    EXPECT_FALSE(H::tabStripCompaction(bar, tabs(9, {4})));
    EXPECT_FALSE(H::tabStripCompaction(bar, tabs(12, {})));
    std::set<int> all;
    for (int position = 0; position < 12; ++position)
        all.insert(position);
    EXPECT_FALSE(H::tabStripCompaction(bar, tabs(12, all)));
    EXPECT_FALSE(H::tabStripCompaction(node("AXGroup"), tabs(12, {4})));

    auto byValue = tabs(10, {});
    byValue[3].value = "1";
    auto scrollArea = H::tabStripCompaction(node("AXScrollArea"), byValue);
    ASSERT_TRUE(scrollArea);
    EXPECT_EQ(scrollArea->omittedCount, 9);
}

TEST(SnapshotRenderHeuristicsTest, TabStripContainersAreRecognisedByRoleTextOrName)
{
    EXPECT_TRUE(H::isBrowserTabStripContainer(node("AXScrollArea")));
    EXPECT_TRUE(H::isBrowserTabStripContainer(with(node("AXGroup"), [](auto& n) { n.title = "TAB BAR"; })));
    EXPECT_TRUE(H::isBrowserTabStripContainer(with(node("AXGroup"), [](auto& n) { n.roleDescription = "tab bar"; })));
    EXPECT_FALSE(H::isBrowserTabStripContainer(with(node("AXGroup"), [](auto& n) { n.title = "tab bar 2"; })));
    EXPECT_TRUE(H::isSelectedBrowserTab(with(node("AXTab"), [](auto& n) { n.value = "1"; })));
    EXPECT_FALSE(H::isSelectedBrowserTab(with(node("AXTab"), [](auto& n) { n.value = "0"; })));
}

} // namespace
} // namespace orvane
