#include "core/actions/element_actions.hpp"
#include "text_editor_fixture.hpp"

#include <limits>

namespace orvane::testing {
namespace {

class ElementActionsTest : public TextEditorTest {
protected:
    std::string setValue(std::int64_t index, std::string value)
    {
        return run(ElementActions::setValue, {{"elementIndex", static_cast<double>(index)}, {"value", std::move(value)}});
    }

    std::string selectText(std::string text, std::optional<JSONValue> place = std::nullopt)
    {
        JSONParams extra{{"elementIndex", static_cast<double>(fieldIndex)}, {"text", std::move(text)}};
        if (place)
            extra.emplace("place", *place);
        return run(ElementActions::selectText, std::move(extra));
    }

    std::string perform(std::string action, std::int64_t index = buttonIndex)
    {
        return run(ElementActions::performSecondaryAction, {{"elementIndex", static_cast<double>(index)}, {"action", std::move(action)}});
    }

    // The value last written to an element's "AXValue".
    std::optional<AccessibilityValue> written(std::string_view key)
    {
        const auto writes = accessibility_.setValues(element(key));
        for (auto write = writes.rbegin(); write != writes.rend(); ++write) {
            if (write->first == "AXValue")
                return write->second;
        }
        return std::nullopt;
    }
};

TEST_F(ElementActionsTest, SetValueWritesTheKindTheElementAlreadyHolds)
{
    struct Case {
        std::string key;
        AccessibilityValue existing;
        std::string requested;
        AccessibilityValue expectedWrite;
        std::string actualPreview;
    };
    const Case cases[] = {
        {"slider", std::int64_t{10}, "42", std::int64_t{42}, "42"},
        {"slider", std::int64_t{10}, "42.0", std::int64_t{42}, "42"},
        {"slider", std::int64_t{10}, "4.2e1", std::int64_t{42}, "42"},
        {"slider", std::int64_t{10}, "+42", std::int64_t{42}, "42"},
        {"slider", std::int64_t{10}, "9223372036854775807", std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {"slider", std::int64_t{10}, "42.5", std::string("42.5"), "42.5"},
        {"slider", 0.5, " 0.75 ", 0.75, "0.75"},
        {"slider", 0.5, "3", 3.0, "3.0"},
        {"slider", 0.5, "inf", std::string("inf"), "inf"},
        {"box", false, "TRUE", true, "true"},
        {"box", false, "1", true, "true"},
        {"box", true, "0", false, "false"},
        {"box", false, "yes", std::string("yes"), "yes"},
        {"field", std::string("Hello"), "", std::string(""), ""},
    };
    for (const auto& testCase : cases) {
        accessibility_.setAttribute(element(testCase.key), "AXValue", testCase.existing);
        const auto index = testCase.key == "slider" ? sliderIndex : testCase.key == "box" ? checkBoxIndex : fieldIndex;
        const auto answer = setValue(index, testCase.requested);
        EXPECT_EQ(written(testCase.key), testCase.expectedWrite) << testCase.requested;
        const auto action = nlohmann::json::parse(answer, nullptr, false);
        ASSERT_TRUE(action.is_object()) << answer;
        EXPECT_EQ(action["effect"], "confirmed") << answer;
        EXPECT_EQ(action["actionName"], "AXSetValue");
        EXPECT_EQ(action["deliveryPath"], "accessibility");
        EXPECT_EQ(action["effectDetail"],
            (nlohmann::json{{"property", "value"}, {"expected", testCase.requested}, {"actualPreview", testCase.actualPreview},
                {"treeChanged", true}}));
    }
    EXPECT_TRUE(events_.posted().empty());
    EXPECT_TRUE(clock_.sleeps().empty());
}

TEST_F(ElementActionsTest, SetValueReportsAReadBackThatDiffersOrCannotBeRead)
{
    const auto slider = element("slider");
    accessibility_.onSetAttribute(slider, "AXValue", [this, slider] { accessibility_.setAttribute(slider, "AXValue", "42"); });
    EXPECT_EQ(setValue(sliderIndex, "42"),
        R"({"actionName":"AXSetValue","deliveryPath":"accessibility","effect":"unverifiable",)"
        R"("effectDetail":{"actualPreview":"42","expected":"42","property":"value","reason":"value_mismatch","treeChanged":false},)"
        R"("escalation":{"reason":"ax_value_readback_mismatch","recommended":"foreground"},"fallbackReason":null,"path":"accessibility",)"
        R"("verification":{"actualPreview":"42","expected":"42","reason":"value_mismatch","state":"unverified"}})");

    accessibility_.onSetAttribute(slider, "AXValue", [this, slider] { accessibility_.removeAttribute(slider, "AXValue"); });
    EXPECT_EQ(setValue(sliderIndex, "7"),
        R"({"actionName":"AXSetValue","deliveryPath":"accessibility","effect":"unverifiable",)"
        R"("effectDetail":{"expected":"7","property":"value","reason":"readback_unsupported","treeChanged":false},)"
        R"("fallbackReason":null,"path":"accessibility",)"
        R"("verification":{"actualPreview":null,"expected":"7","reason":"readback_unsupported","state":"unverified"}})");
    // The element held the text "42" by then, so text was written.
    EXPECT_EQ(written("slider"), AccessibilityValue(std::string("7")));
}

TEST_F(ElementActionsTest, SetValueErrors)
{
    EXPECT_EQ(setValue(recognisedIndex, "1"), "value_not_settable: element 5 has no accessibility handle");
    EXPECT_EQ(setValue(buttonIndex, "1"), "value_not_settable: element 4 is not settable");
    EXPECT_EQ(setValue(99, "1").substr(0, 29), "element_not_found: element 99");
    EXPECT_EQ(run(ElementActions::setValue, {{"elementIndex", 1.0}}), "invalid_argument: missing value");
    EXPECT_EQ(run(ElementActions::setValue, {{"value", "1"}}), "invalid_argument: missing elementIndex");

    accessibility_.addApplication(otherPid, "Other",
        {ScriptedNode("AXTextField").key("locked").value(std::string("x")).writeFails("AXValue")});
    addRecord(6, "locked", "AXTextField", {});
    EXPECT_EQ(setValue(6, "y"), "accessibility_error: AXUIElementSetAttributeValue failed with -25200");
}

// A web field whose value cannot be written but whose selection can: its text is selected whole
// and the value typed over it, as keys posted to its process; the read-back decides the effect.
TEST_F(ElementActionsTest, SetValueTypesOverAFieldThatOnlyLetsItsSelectionBeSet)
{
    accessibility_.addApplication(otherPid, "Browser",
        {ScriptedNode("AXTextField").key("web").value(std::string("bob")).settable("AXSelectedTextRange").settable("AXFocused"),
            ScriptedNode("AXTextField").key("plain").value(std::string("x")),
            ScriptedNode("AXStaticText").key("label").value(std::string("Name")).settable("AXSelectedTextRange")});
    addRecord(6, "web", "AXTextField", {});
    addRecord(7, "plain", "AXTextField", {});
    addRecord(8, "label", "AXStaticText", {});
    const auto web = element("web");
    // Focused (as the field is once the handler focused it), it is what the keys go to.
    snapshot_.focusedElementId = 6;
    // The field takes what is typed over its whole selection, as a browser does: the keys since the
    // request began are its text.
    std::string typed;
    events_.setReaction([&](const PostedEvent& posted) {
        if (!posted.event.keyDown)
            return;
        const std::string text(posted.event.unicodeString.begin(), posted.event.unicodeString.end());
        typed += text.empty() ? std::string("<delete>") : text;
        accessibility_.setAttribute(web, "AXValue", text.empty() ? std::string() : typed);
    });

    EXPECT_EQ(setValue(6, "alice"),
        R"({"actionName":"typeText","deliveryPath":"background_native","effect":"confirmed",)"
        R"("effectDetail":{"actualPreview":"alice","expected":"alice","property":"value","treeChanged":true},)"
        R"("fallbackReason":null,"path":"background_native",)"
        R"("verification":{"actualPreview":"alice","expected":"alice","property":"value","state":"verified"}})");
    EXPECT_EQ(attribute("web", "AXSelectedTextRange"), AccessibilityValue(AccessibilityRange{0, 3})) << "the old text was not selected first";
    EXPECT_EQ(written("web"), std::nullopt) << "the value was written, not typed";
    EXPECT_EQ(typed, "alice");
    for (const auto& posted : events_.posted())
        EXPECT_EQ(posted.pid, editorPid);

    // An empty value deletes the selection.
    typed.clear();
    EXPECT_NE(setValue(6, "").find(R"("effect":"confirmed")"), std::string::npos);
    EXPECT_EQ(typed, "<delete>");

    // A field that ignores the keys: unverifiable, with the foreground recommended.
    events_.setReaction({});
    const auto ignored = nlohmann::json::parse(setValue(6, "carol"));
    EXPECT_EQ(ignored["effect"], "unverifiable");
    EXPECT_EQ(ignored["effectDetail"]["reason"], "value_mismatch");
    EXPECT_EQ(ignored["escalation"]["recommended"], "foreground");

    // Without a settable selection, or on something that is no text field, the refusal stands.
    events_.clearPosted();
    EXPECT_EQ(setValue(7, "y"), "value_not_settable: element 7 is not settable");
    EXPECT_EQ(setValue(8, "y"), "value_not_settable: element 8 is not settable");
    EXPECT_TRUE(events_.posted().empty());
}

TEST_F(ElementActionsTest, SelectTextPutsTheSelectionOrCaretOnTheFoundText)
{
    struct Case {
        std::string value;
        std::string text;
        std::optional<JSONValue> place;
        AccessibilityRange range;
    };
    const Case cases[] = {
        {"hello world", "world", std::nullopt, {6, 5}},
        {"hello world", "world", JSONValue("select"), {6, 5}},
        {"hello world", "world", JSONValue("start"), {6, 0}},
        {"hello world", "world", JSONValue("end"), {11, 0}},
        {"hello world", "", std::nullopt, {0, 11}},
        {"hello world", "o", JSONValue("end"), {5, 0}},
        // A place that is not a string counts as "select".
        {"hello world", "world", JSONValue(3), {6, 5}},
        // Offsets count UTF-16 units: the emoji is two.
        {"\xf0\x9f\x98\x80 hi", "hi", std::nullopt, {3, 2}},
        {"  padded  ", "", std::nullopt, {0, 10}},
    };
    for (const auto& testCase : cases) {
        accessibility_.setAttribute(element("field"), "AXValue", testCase.value);
        accessibility_.setAttribute(element("field"), "AXFocused", false);
        const auto action = nlohmann::json::parse(selectText(testCase.text, testCase.place), nullptr, false);
        ASSERT_TRUE(action.is_object()) << testCase.value;
        EXPECT_EQ(attribute("field", "AXSelectedTextRange"), AccessibilityValue(testCase.range)) << testCase.text;
        EXPECT_EQ(attribute("field", "AXFocused"), AccessibilityValue(true));
        EXPECT_EQ(action["effect"], "confirmed");
        EXPECT_EQ(action["actionName"], "AXSelectedTextRange");
        EXPECT_EQ(action["effectDetail"],
            (nlohmann::json{{"property", "selection"}, {"expected", testCase.text},
                {"actualPreview", std::to_string(testCase.range.location) + ":" + std::to_string(testCase.range.length)},
                {"treeChanged", true}}));
    }
}

TEST_F(ElementActionsTest, SelectTextReportsASelectionThatCannotBeReadBack)
{
    const auto field = element("field");
    accessibility_.setAttribute(field, "AXValue", "hello world");
    accessibility_.onSetAttribute(field, "AXSelectedTextRange",
        [this, field] { accessibility_.removeAttribute(field, "AXSelectedTextRange"); });
    EXPECT_EQ(selectText("world"),
        R"({"actionName":"AXSelectedTextRange","deliveryPath":"accessibility","effect":"unverifiable",)"
        R"("effectDetail":{"expected":"world","property":"selection","reason":"selection_readback_unverified","treeChanged":false},)"
        R"("fallbackReason":null,"path":"accessibility",)"
        R"("verification":{"actualPreview":null,"expected":"world","reason":"selection_readback_unverified","state":"unverified"}})");
}

TEST_F(ElementActionsTest, SelectTextErrors)
{
    accessibility_.setAttribute(element("field"), "AXValue", "hello world");
    EXPECT_EQ(selectText("World"), "element_not_found: 'World' was not found in element 1");
    // The text is looked for before the place is checked.
    EXPECT_EQ(selectText("nowhere", JSONValue("middle")), "element_not_found: 'nowhere' was not found in element 1");
    EXPECT_EQ(selectText("world", JSONValue("middle")), "invalid_params: unknown select place 'middle'");
    EXPECT_EQ(run(ElementActions::selectText, {{"elementIndex", 5.0}, {"text", "x"}}),
        "element_not_found: element 5 has no accessibility handle");
    EXPECT_EQ(run(ElementActions::selectText, {{"elementIndex", 2.0}, {"text", "x"}}), "element_not_found: element 2 has no text value");
    EXPECT_EQ(run(ElementActions::selectText, {{"elementIndex", 1.0}}), "invalid_argument: missing text");

    accessibility_.addApplication(otherPid, "Other", {ScriptedNode("AXStaticText").key("label").value(std::string("read only"))});
    addRecord(6, "label", "AXStaticText", {});
    EXPECT_EQ(run(ElementActions::selectText, {{"elementIndex", 6.0}, {"text", "only"}}),
        "accessibility_error: AXUIElementSetAttributeValue(AXSelectedTextRange) failed");
}

TEST_F(ElementActionsTest, SecondaryActionsMatchReadableOrRawNames)
{
    const auto button = element("button");
    for (const std::string name : {"show menu", "SHOW MENU", "axshowmenu", "AXShowMenu"}) {
        accessibility_.resetCounters();
        const auto action = nlohmann::json::parse(perform(name), nullptr, false);
        ASSERT_TRUE(action.is_object()) << name;
        EXPECT_EQ(action["actionName"], "AXShowMenu");
        EXPECT_EQ(accessibility_.calls(button, ScriptedAccessibility::Call::performAction, "AXShowMenu"), 1) << name;
    }
    // "ByPage" is not part of the readable name.
    accessibility_.resetCounters();
    (void)perform("scroll up");
    EXPECT_EQ(accessibility_.calls(button, ScriptedAccessibility::Call::performAction, "AXScrollUpByPage"), 1);
}

// A probe that takes 7 ms leaves 13 ms of pause before the next, so that the probes still come
// 20 ms apart and the poll ends at its timeout.
TEST_F(ElementActionsTest, TheEffectPollKeepsToItsScheduleHoweverLongAProbeTakes)
{
    const auto button = element("button");
    accessibility_.onRead(button, "AXExpanded", [this] { clock_.advance(std::chrono::milliseconds(7)); });
    (void)perform("show menu");
    EXPECT_EQ(clock_.sleeps(), (std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(13))));
}

TEST_F(ElementActionsTest, SecondaryActionIsConfirmedByAStateChangeWithinTheProbeTime)
{
    const auto button = element("button");
    EXPECT_EQ(perform("show menu"),
        R"({"actionName":"AXShowMenu","deliveryPath":"accessibility","effect":"unverifiable",)"
        R"("effectDetail":{"expected":"AXShowMenu","property":"action","reason":"ax_action_no_observable_change","treeChanged":false},)"
        R"("fallbackReason":null,"path":"accessibility",)"
        R"("verification":{"actualPreview":null,"expected":"AXShowMenu","reason":"ax_action_no_observable_change","state":"unverified"}})");
    EXPECT_EQ(clock_.sleeps(), (std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(20))));

    accessibility_.onAction(button, "AXShowMenu", [this, button] { accessibility_.setAttribute(button, "AXExpanded", true); });
    EXPECT_EQ(perform("show menu"),
        R"({"actionName":"AXShowMenu","deliveryPath":"accessibility","effect":"confirmed",)"
        R"("effectDetail":{"expected":"AXShowMenu","property":"action","treeChanged":true},"fallbackReason":null,"path":"accessibility",)"
        R"("verification":{"actualPreview":null,"expected":"AXShowMenu","property":"action","state":"verified"}})");
}

TEST_F(ElementActionsTest, SecondaryActionErrors)
{
    // "AX" names are tried even when the snapshot did not list them.
    EXPECT_EQ(perform("AXRaise"), "accessibility_error: AXUIElementPerformAction(AXRaise) failed");
    EXPECT_EQ(perform("raise"), "action_not_supported: 'raise' is not a valid secondary action for element 4");
    EXPECT_EQ(perform("show menu", recognisedIndex), "action_not_supported: element 5 has no accessibility handle");
    EXPECT_EQ(run(ElementActions::performSecondaryAction, {{"elementIndex", 4.0}, {"action", ""}}), "invalid_argument: missing action");
}

} // namespace
} // namespace orvane::testing
