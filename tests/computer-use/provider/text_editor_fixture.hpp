#pragma once
// A scripted editor for action tests: one application whose focused window holds a text field
// (focused, "Hello", caret at the end), a slider, a check box, a button with actions and a
// recognised-text region, and the snapshot of it that the provider would have taken before the
// action.

#include "action_context_fixture.hpp"

namespace orvane::testing {

class TextEditorTest : public ActionContextTest {
protected:
    static constexpr std::int32_t editorPid = 321;
    static constexpr std::uint32_t editorWindowId = 77;
    static constexpr std::int32_t otherPid = 654;
    // Snapshot indices.
    static constexpr std::int64_t fieldIndex = 1;
    static constexpr std::int64_t sliderIndex = 2;
    static constexpr std::int64_t checkBoxIndex = 3;
    static constexpr std::int64_t buttonIndex = 4;
    static constexpr std::int64_t recognisedIndex = 5;

    void SetUp() override
    {
        const Rect bounds{{100, 50}, {400, 300}};
        windows_.add(ScriptedWindowServer::window(editorWindowId, editorPid, bounds, "Notes"));
        app_ = accessibility_.addApplication(editorPid, "Editor",
            {ScriptedNode("AXWindow")
                    .key("window")
                    .title("Notes")
                    .attribute("AXWindowNumber", std::int64_t{editorWindowId})
                    .frame(100, 50, 400, 300)
                    .children({
                        ScriptedNode("AXTextField")
                            .key("field")
                            .title("Body")
                            .value(std::string("Hello"))
                            .attribute("AXSelectedTextRange", AccessibilityRange{5, 0})
                            .settable("AXValue")
                            .settable("AXSelectedTextRange")
                            .settable("AXFocused"),
                        ScriptedNode("AXSlider").key("slider").value(std::int64_t{10}).settable("AXValue"),
                        ScriptedNode("AXCheckBox").key("box").title("Bold").value(false).settable("AXValue"),
                        ScriptedNode("AXButton").key("button").title("Options").actions({"AXPress", "AXShowMenu", "AXScrollUpByPage"}),
                    })});
        accessibility_.setFocusedApplication(editorPid);
        accessibility_.setAttribute(app_, "AXFocusedWindow", element("window"));
        accessibility_.setAttribute(app_, "AXFocusedUIElement", element("field"));

        snapshot_.id = "snapshot";
        snapshot_.app.name = "Editor";
        snapshot_.app.pid = editorPid;
        snapshot_.windowTitle = "Notes";
        snapshot_.windowBounds = bounds;
        snapshot_.windowId = editorWindowId;
        snapshot_.focusedElementId = fieldIndex;
        addRecord(fieldIndex, "field", "AXTextField", {});
        addRecord(sliderIndex, "slider", "AXSlider", {});
        addRecord(checkBoxIndex, "box", "AXCheckBox", {});
        addRecord(buttonIndex, "button", "AXButton", {"AXPress", "AXShowMenu", "AXScrollUpByPage"});
        auto recognised = std::make_shared<ElementRecord>();
        recognised->index = recognisedIndex;
        recognised->role = "text";
        recognised->source = "ocr";
        snapshot_.elements[recognisedIndex] = recognised;
    }

    // Runs a handler; the outcome's action object, or the error as "code: message".
    std::string run(Handler handler, JSONParams extra)
    {
        std::string answer;
        const auto error = errorOf([&] { answer = handler(context(), params(std::move(extra))).toActionDictionary().dump(); });
        return error == "no error" ? answer : error;
    }

    std::optional<AccessibilityValue> attribute(std::string_view key, std::string_view name)
    {
        return accessibility_.copyAttributeValue(element(key), name).value;
    }

    Element app_;
};

} // namespace orvane::testing
