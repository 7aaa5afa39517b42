#include "core/accessibility/accessibility_attributes.hpp"
#include "core/snapshot/ax_snapshot_reader.hpp"
#include "scripted/scripted_accessibility.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using Call = ScriptedAccessibility::Call;
using N = ScriptedNode;

class AXSnapshotReaderTest : public ::testing::Test {
protected:
    Element add(std::vector<ScriptedNode> nodes)
    {
        ScriptedNode window("AXWindow");
        window.key("window").children(std::move(nodes));
        desktop_.addApplication(100, "App", {window});
        return desktop_.element("window");
    }
    Element at(const char* key) { return desktop_.element(key); }

    ScriptedAccessibility desktop_;
    AXSnapshotReader reader_{desktop_};
};

TEST_F(AXSnapshotReaderTest, StringsAreTrimmedAndUrlsReadAsTheirText)
{
    add({N("AXButton").key("b").title("  Save\n").label("   ").attribute("AXURL", AccessibilityURL{" https://x.test/a "}).value(true)});
    EXPECT_EQ(reader_.stringAttribute(at("b"), "AXTitle"), "Save");
    EXPECT_EQ(reader_.stringAttribute(at("b"), "AXDescription"), std::nullopt);
    EXPECT_EQ(reader_.stringAttribute(at("b"), "AXURL"), " https://x.test/a ");
    EXPECT_EQ(reader_.stringAttribute(at("b"), "AXValue"), std::nullopt);
    EXPECT_EQ(AccessibilityAttributes::stringAttribute(desktop_, at("b"), "AXTitle"), "Save");
    EXPECT_EQ(AccessibilityAttributes::rawStringAttribute(desktop_, at("b"), "AXTitle"), "  Save\n");
    EXPECT_EQ(AccessibilityAttributes::rawStringAttribute(desktop_, at("b"), "AXDescription"), "   ");
    EXPECT_EQ(AccessibilityAttributes::boolAttribute(desktop_, at("b"), "AXValue"), true);
    EXPECT_EQ(AccessibilityAttributes::boolAttribute(desktop_, at("b"), "AXTitle"), std::nullopt);
}

TEST_F(AXSnapshotReaderTest, AttributesAreAskedOnceAndUnadvertisedOnesNever)
{
    add({N("AXButton").key("b").title("Save").label("hidden").unadvertised("AXDescription").failing("AXHelp")});
    const auto button = at("b");
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(reader_.stringAttribute(button, "AXTitle"), "Save");
        EXPECT_EQ(reader_.stringAttribute(button, "AXDescription"), std::nullopt);
        EXPECT_EQ(reader_.copyAttribute(button, "AXHelp"), std::nullopt);
    }
    EXPECT_EQ(desktop_.calls(button, Call::attributeNames), 1);
    EXPECT_EQ(desktop_.calls(button, Call::attributeValue, "AXTitle"), 1);
    EXPECT_EQ(desktop_.calls(button, Call::attributeValue, "AXHelp"), 1);
    EXPECT_EQ(desktop_.calls(button, Call::attributeValue, "AXDescription"), 0);
}

TEST_F(AXSnapshotReaderTest, ElementsWhoseNamesCannotBeReadAreAskedDirectly)
{
    add({N("AXButton").key("b").label("Close").unadvertised("AXDescription").attributeNamesFail()});
    EXPECT_EQ(reader_.stringAttribute(at("b"), "AXDescription"), "Close");
    EXPECT_EQ(reader_.stringAttribute(at("b"), "AXTitle"), std::nullopt);
    EXPECT_EQ(desktop_.calls(at("b"), Call::attributeNames), 1);
    EXPECT_EQ(desktop_.calls(at("b"), Call::attributeValue, "AXTitle"), 1);
}

TEST_F(AXSnapshotReaderTest, EqualHandlesShareOneCache)
{
    add({N("AXButton").key("b").title("Save")});
    reader_.stringAttribute(at("b"), "AXTitle");
    reader_.stringAttribute(desktop_.element("b"), "AXTitle");
    EXPECT_EQ(&reader_.cache(at("b")), &reader_.cache(desktop_.element("b")));
    EXPECT_EQ(desktop_.calls(at("b"), Call::attributeValue, "AXTitle"), 1);
}

TEST_F(AXSnapshotReaderTest, TraitsInOrderWithSettabilityOnlyForValueRoles)
{
    add({
        N("AXCheckBox").key("check").attribute("AXSelected", true).attribute("AXEnabled", false).settable("AXValue"),
        N("AXCheckBox").key("plain").attribute("AXEnabled", true),
        N("AXButton").key("button").attribute("AXExpanded", true).settable("AXValue"),
        N("AXTextField").key("field").attribute("AXSelected", 1.0).unresponsive(),
    });
    EXPECT_EQ(reader_.traits(at("check"), "AXCheckBox"), (std::vector<std::string>{"selected", "disabled", "settable"}));
    EXPECT_EQ(reader_.traits(at("check"), "AXCheckBox"), (std::vector<std::string>{"selected", "disabled", "settable"}));
    EXPECT_EQ(reader_.traits(at("plain"), "AXCheckBox"), std::vector<std::string>{});
    EXPECT_EQ(reader_.traits(at("button"), "AXButton"), std::vector<std::string>{"expanded"});
    EXPECT_EQ(reader_.traits(at("field"), "AXTextField"), std::vector<std::string>{});
    EXPECT_EQ(desktop_.calls(at("check"), Call::settable, "AXValue"), 1);
    EXPECT_EQ(desktop_.calls(at("button"), Call::settable, "AXValue"), 0);
}

TEST_F(AXSnapshotReaderTest, WebAreaDepthCountsLevelsBelowTheOutermostWebArea)
{
    add({N("AXGroup").key("outer").child(N("AXWebArea").key("web").child(N("AXGroup").key("inner").child(N("AXButton").key("b"))))});
    const ElementList chain = {at("window"), at("outer"), at("web"), at("inner")};
    EXPECT_EQ(reader_.webAreaDepth("AXButton", chain), 2);
    EXPECT_EQ(reader_.webAreaDepth("AXGroup", {at("window"), at("outer"), at("web")}), 1);
    EXPECT_EQ(reader_.webAreaDepth("AXWebArea", chain), 0);
    EXPECT_EQ(reader_.webAreaDepth("AXGroup", {at("window"), at("outer")}), std::nullopt);
    EXPECT_EQ(reader_.webAreaDepth("AXGroup", {}), std::nullopt);
}

TEST_F(AXSnapshotReaderTest, SecureTextIsRecognisedFromRoleAndMetadata)
{
    add({
        N("AXTextField").key("password").title("Your Password"),
        N("AXTextField").key("code").attribute("AXPlaceholder", "One-Time Code"),
        N("AXTextField").key("subrole").subrole("AXSecureTextField"),
        N("AXTextField").key("name").title("Name"),
        N("AXSlider").key("slider").label("password strength"),
    });
    EXPECT_TRUE(reader_.isSecureTextElement(at("password"), "AXTextField"));
    EXPECT_TRUE(reader_.isSecureTextElement(at("code"), "AXTextField"));
    EXPECT_TRUE(reader_.isSecureTextElement(at("subrole"), "AXTextField"));
    EXPECT_FALSE(reader_.isSecureTextElement(at("name"), "AXTextField"));
    EXPECT_FALSE(reader_.isSecureTextElement(at("slider"), "AXSlider"));
    EXPECT_EQ(desktop_.calls(at("slider"), Call::attributeNames), 0);
}

TEST_F(AXSnapshotReaderTest, SnippetsAreShortDistinctAndBounded)
{
    add({N("AXGroup").key("g").children({
        N("AXLink").value(std::string(100, 'x')),
        N("AXStaticText").value("same"),
        N("AXStaticText").value("same").title("line\nbreak"),
        N("AXGroup").child(N("AXGroup").child(N("AXGroup").child(N("AXStaticText").value("deep")))),
        N("AXStaticText").value("after"),
    })});
    EXPECT_EQ(reader_.descendantTextSnippets(at("g"), 6, 3),
        (std::vector<std::string>{std::string(80, 'x') + "...", "same", "line break", "after"}));
    EXPECT_EQ(reader_.descendantTextSnippets(at("g"), 2, 3), (std::vector<std::string>{std::string(80, 'x') + "...", "same"}));
    EXPECT_EQ(reader_.descendantTextSnippets(at("g"), 8, 4).size(), 5u);
}

TEST_F(AXSnapshotReaderTest, PlainTextSubtrees)
{
    add({
        N("AXGroup").key("text").children({N("AXImage"), N("AXStaticText").value("a")}),
        N("AXGroup").key("images").children({N("AXImage")}),
        N("AXGroup").key("button").children({N("AXButton").actions({"AXPress"})}),
        N("AXGroup").key("action").children({N("AXStaticText").actions({"AXIncrement"})}),
        N("AXGroup").key("deep").child(N("AXGroup").child(N("AXGroup").child(N("AXGroup").child(N("AXGroup").child(N("AXGroup")))))),
    });
    auto result = reader_.isPlainTextSubtree(at("text"), 4);
    EXPECT_TRUE(result.isPlainText);
    EXPECT_TRUE(result.sawText);
    result = reader_.isPlainTextSubtree(at("images"), 4);
    EXPECT_TRUE(result.isPlainText);
    EXPECT_FALSE(result.sawText);
    EXPECT_FALSE(reader_.isPlainTextSubtree(at("button"), 4).isPlainText);
    EXPECT_FALSE(reader_.isPlainTextSubtree(at("action"), 4).isPlainText);
    EXPECT_FALSE(reader_.isPlainTextSubtree(at("deep"), 4).isPlainText);
}

TEST_F(AXSnapshotReaderTest, UncachedHelpersTellNoValueFromFailureAndCheckActions)
{
    add({
        N("AXButton")
            .key("b")
            .actions({"AXPress"})
            .elementRef("AXTitleUIElement", "window")
            .noValue("AXFocusedUIElement")
            .failing("AXParent")
            .frame(10, 20, 30, 40),
        N("AXButton").key("dead").unresponsive(),
    });
    namespace A = AccessibilityAttributes;
    EXPECT_EQ(A::copyElementProbe(desktop_, at("b"), "AXTitleUIElement"), A::AXElementProbe(at("window")));
    EXPECT_EQ(A::copyElementProbe(desktop_, at("b"), "AXFocusedUIElement"), A::AXElementProbe(A::AXElementProbeNoValue{}));
    EXPECT_EQ(A::copyElementProbe(desktop_, at("b"), "AXParent"), A::AXElementProbe(A::AXElementProbeUnavailable{}));
    EXPECT_EQ(A::copyElementProbe(desktop_, at("dead"), "AXParent"), A::AXElementProbe(A::AXElementProbeUnavailable{}));
    EXPECT_EQ(A::absoluteFrame(desktop_, at("b")), (Rect{{10, 20}, {30, 40}}));
    EXPECT_EQ(A::absoluteFrame(desktop_, at("dead")), std::nullopt);
    EXPECT_TRUE(A::performAction(desktop_, at("b"), "AXPress"));
    EXPECT_FALSE(A::performAction(desktop_, at("b"), "AXShowMenu"));
    // The advertised check ignores case; the action is performed with the requested spelling.
    A::performAction(desktop_, at("b"), "axpress");
    EXPECT_EQ(desktop_.calls(at("b"), Call::performAction, "axpress"), 1);
    EXPECT_EQ(desktop_.calls(at("b"), Call::performAction, "AXShowMenu"), 0);
}

} // namespace
} // namespace orvane
