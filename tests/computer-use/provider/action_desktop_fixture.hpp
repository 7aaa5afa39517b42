#pragma once
// A scripted desktop prepared for action tests: an "Editor" application (pid 100) whose
// window 7 at (100, 50, 400 × 300) is focused and holds a few elements, a second application
// (pid 200, window 9) that can take focus, and the pre-action snapshot the handlers receive.
// Helpers run a handler, trace the posted events and make a posted event change the tree.

#include "action_context_fixture.hpp"

namespace orvane::testing {

using N = ScriptedNode;

constexpr std::int32_t editorPid = 100;
constexpr std::uint32_t editorWindow = 7;
constexpr std::int32_t otherPid = 200;
constexpr std::uint32_t otherWindow = 9;
const Rect windowBounds{{100, 50}, {400, 300}};

class ActionDesktopTest : public ActionContextTest {
protected:
    void SetUp() override
    {
        windows_.add(ScriptedWindowServer::window(editorWindow, editorPid, windowBounds, "Doc"));
        windows_.add(ScriptedWindowServer::window(otherWindow, otherPid, Rect{{600, 50}, {200, 200}}, "Other"));
        app_ = accessibility_.addApplication(editorPid, "Editor",
            {N("AXWindow")
                    .key("window")
                    .title("Doc")
                    .frame(100, 50, 400, 300)
                    .attribute("AXWindowNumber", std::int64_t{editorWindow})
                    .children({
                        N("AXButton").key("menu").title("Menu").frame(120, 70, 80, 20).actions({"AXShowMenu"}),
                        N("AXButton").key("confirm").title("Confirm").frame(120, 100, 80, 20).actions({"AXConfirm"}),
                        N("AXRow").key("row").title("Row").frame(120, 130, 80, 20).settable("AXSelected").attribute("AXSelected", false),
                        N("AXGroup").key("frameless").title("Frameless"),
                        N("AXList").key("list").title("List").frame(120, 160, 200, 100).actions({"AXScrollDownByPage"}),
                    })});
        other_ = accessibility_.addApplication(otherPid, "Other",
            {N("AXWindow").key("other window").title("Other").frame(600, 50, 200, 200).attribute("AXWindowNumber", std::int64_t{otherWindow})});
        accessibility_.setAttribute(app_, "AXFocusedWindow", accessibility_.element("window"));
        accessibility_.setAttribute(other_, "AXFocusedWindow", accessibility_.element("other window"));
        accessibility_.setFocusedApplication(editorPid);
        workspace_.add(RunningApplication{editorPid, "Editor", "org.example.Editor", "/usr/bin/editor"});

        snapshot_.app = AppDescriptor{"Editor", "org.example.Editor", editorPid, {}};
        snapshot_.windowId = editorWindow;
        snapshot_.windowBounds = windowBounds;
        addNamedRecord(1, "menu", "AXButton", Rect{{20, 20}, {80, 20}}, {"AXShowMenu"});
        addNamedRecord(2, "confirm", "AXButton", Rect{{20, 50}, {80, 20}}, {"AXConfirm"});
        addNamedRecord(3, "row", "AXRow", Rect{{20, 80}, {80, 20}}, {});
        addNamedRecord(4, "frameless", "AXGroup", std::nullopt, {});
        addNamedRecord(5, "list", "AXList", Rect{{20, 110}, {200, 100}}, {"AXScrollDownByPage"});
    }

    // A record named after its key, with its frame in window coordinates.
    void addNamedRecord(std::int64_t index, const std::string& key, std::string role, std::optional<Rect> frame,
        std::vector<std::string> actions)
    {
        auto& record = addRecord(index, key, std::move(role), std::move(actions));
        record.name = key;
        record.localFrame = frame;
    }

    // Runs the handler with the prepared snapshot as its pre-action observation.
    DeliveryOutcome run(Handler handler, JSONParams extra) { return handler(context(), params(std::move(extra))); }

    std::string runError(Handler handler, JSONParams extra)
    {
        return errorOf([&] { run(handler, std::move(extra)); });
    }

    // "type/clickState@x,y→pid" for every posted event ("global" for the global stream).
    std::vector<std::string> postedTrace()
    {
        std::vector<std::string> trace;
        for (const auto& [event, pid] : events_.posted()) {
            trace.push_back(std::to_string(event.mouseType) + "/" + std::to_string(event.integerField(EventField::mouseEventClickState))
                + "@" + std::to_string(static_cast<int>(event.location.x)) + "," + std::to_string(static_cast<int>(event.location.y)) + "→"
                + (pid ? std::to_string(*pid) : "global"));
        }
        return trace;
    }

    // Changes what the digest sees when the given event type is posted.
    void changeTreeOnPost(int mouseType)
    {
        events_.setReaction([this, mouseType](const PostedEvent& posted) {
            if (posted.event.mouseType == mouseType)
                accessibility_.setAttribute(accessibility_.element("window"), "AXTitle", "Doc (edited)");
        });
    }

    Element app_;
    Element other_;
};

} // namespace orvane::testing
