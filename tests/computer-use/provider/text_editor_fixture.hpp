#pragma once
// A scripted editor for action tests: one application whose focused window holds a text field
// (focused, "Hello", caret at the end), a slider, a check box, a button with actions and a
// recognised-text region; the snapshot of it that the provider would have taken before the
// action; and an ActionContext that hands that snapshot to the handlers.

#include "core/action_context.hpp"
#include "core/delivery_outcome.hpp"
#include "scripted_desktop_fixture.hpp"

#include <vector>

namespace orvane::testing {

class TextEditorTest : public ScriptedDesktopTest {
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

    Element element(std::string_view key) const { return accessibility_.element(key); }

    // Puts a record of the element with this key at the index.
    void addRecord(std::int64_t index, std::string_view key, std::string role, std::vector<std::string> actions)
    {
        auto record = std::make_shared<ElementRecord>();
        record->index = index;
        record->element = element(key);
        record->role = std::move(role);
        record->actions = std::move(actions);
        snapshot_.elements[index] = record;
    }

    ActionContext context()
    {
        return ActionContext{desktop_,
            [this](const JSONParams& params, bool allowPerceptionTarget) {
                observedParams_.push_back(params);
                perceptionTargetsAllowed_.push_back(allowPerceptionTarget);
                return snapshot_;
            },
            selfPid};
    }

    // Request parameters naming the editor, plus these.
    static JSONParams params(JSONParams extra)
    {
        extra.emplace("app", "Editor");
        return extra;
    }

    using Handler = DeliveryOutcome (*)(const ActionContext&, const JSONParams&);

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

    DesktopServices desktop_ = services();
    Element app_;
    Snapshot snapshot_;
    std::vector<JSONParams> observedParams_;
    std::vector<bool> perceptionTargetsAllowed_;
};

} // namespace orvane::testing
