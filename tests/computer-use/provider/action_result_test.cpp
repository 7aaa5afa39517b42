// The answer of an action on the scripted desktop, with a stub handler in place of a real
// one: the application checks, the observation after the action, the retry when the action
// closed the window it named, and the outcome reconciled with the tree the client saw.

#include "provider/provider.hpp"
#include "scripted/scripted_text_recognizer.hpp"
#include "scripted_desktop_fixture.hpp"

namespace orvane {
namespace {

using nlohmann::json;
using N = ScriptedNode;

constexpr std::int32_t notesPid = 412;

DeliveryOutcome unverifiable(std::optional<std::string> reason = "synthetic_input")
{
    DeliveryOutcome outcome;
    outcome.deliveryPath = DeliveryPath::synthetic;
    outcome.effect = ActionEffect::unverifiable;
    outcome.effectDetail = DeliveryEffectDetail{.treeChanged = false, .reason = std::move(reason)};
    outcome.escalation = DeliveryEscalation::foreground("background delivery could not be confirmed");
    return outcome;
}

class ActionResultTest : public testing::ScriptedDesktopTest {
protected:
    ActionResultTest()
    {
        windows_.setDisplays({{Rect{{0, 0}, {1440, 900}}, 1, true}});
        workspace_.add({.pid = notesPid, .localizedName = "Notes", .bundleIdentifier = "com.example.notes", .isActive = true});
        workspace_.add({.pid = selfPid, .localizedName = "Orvane", .bundleIdentifier = "com.example.orvane"});
        windows_.add(ScriptedWindowServer::window(7, notesPid, Rect{{100, 100}, {400, 300}}, "Groceries"));
        windows_.add(ScriptedWindowServer::window(9, notesPid, Rect{{600, 100}, {300, 200}}, "Recipes"));
        const auto app = accessibility_.addApplication(notesPid, "Notes",
            {
                N("AXWindow")
                    .key("doc")
                    .title("Groceries")
                    .attribute("AXWindowNumber", std::int64_t{7})
                    .frame(100, 100, 400, 300)
                    .children({
                        N("AXButton").key("share").title("Share").actions({"AXPress", "AXShowMenu"}).frame(110, 110, 60, 20),
                    }),
                N("AXWindow").key("recipes").title("Recipes").attribute("AXWindowNumber", std::int64_t{9}).frame(600, 100, 300, 200),
            });
        accessibility_.setAttribute(app, "AXFocusedWindow", accessibility_.element("doc"));
        provider_.registerAction("stubAction", [this](const ActionContext& context, const JSONParams& params) {
            ++calls_;
            seenParams_ = params;
            return stub_(context, params);
        });
    }

    json act(JSONParams params, const std::string& method = "stubAction")
    {
        params.emplace("app", "Notes");
        return provider_.handle(method, params);
    }

    std::string observe(JSONParams params = {})
    {
        params.emplace("app", "Notes");
        params.emplace("noScreenshot", true);
        return provider_.handle("getAppState", params)["snapshot"]["treeText"];
    }

    void renameShare(const std::string& title) { accessibility_.setAttribute(accessibility_.element("share"), "AXTitle", title); }

    ScriptedTextRecognizer recognizer_;
    VisionPerception::Runner runner_{recognizer_, codec_, clock_};
    Provider provider_{ProviderEnvironment{.platform = "linux",
        .workspace = &workspace_,
        .accessibility = &accessibility_,
        .selfPid = selfPid,
        .displayServer = "x11",
        .desktop = services(),
        .perception = &runner_}};
    Provider::ActionHandler stub_ = [](const ActionContext&, const JSONParams&) { return unverifiable(); };
    int calls_ = 0;
    JSONParams seenParams_;
};

TEST_F(ActionResultTest, TheAnswerIsTheNewObservationWithTheOutcomeUnderActionAndAtTheTop)
{
    observe();
    stub_ = [this](const ActionContext&, const JSONParams&) {
        renameShare("Send");
        return unverifiable();
    };
    const auto answer = act({});
    EXPECT_NE(answer["snapshot"]["treeText"].get<std::string>().find("Send"), std::string::npos);
    EXPECT_EQ(answer["action"], json::parse(R"({"deliveryPath": "synthetic", "path": "synthetic", "effect": "confirmed",
        "actionName": null, "fallbackReason": null, "effectDetail": {"treeChanged": true, "property": "tree"},
        "verification": {"state": "verified", "property": "tree", "expected": null, "actualPreview": null}, "targetWindowId": 7})"));
    for (const char* key : {"deliveryPath", "effect", "effectDetail"})
        EXPECT_EQ(answer[key], answer["action"][key]) << key;
    EXPECT_FALSE(answer.contains("escalation"));
    EXPECT_TRUE(answer["screenshot"].is_null());

    // Unchanged, the outcome stays as the handler reported it, escalation included.
    const auto unchanged = act({});
    EXPECT_EQ(unchanged["effect"], "unverifiable");
    EXPECT_EQ(unchanged["escalation"], unchanged["action"]["escalation"]);
    EXPECT_EQ(unchanged["escalation"]["recommended"], "foreground");
    EXPECT_EQ(unchanged["effectDetail"], (json{{"treeChanged", false}, {"reason", "synthetic_input"}}));
}

TEST_F(ActionResultTest, TheTreeIsComparedWithWhatTheClientLastSaw)
{
    // No observation by the client: nothing to compare with.
    stub_ = [this](const ActionContext&, const JSONParams&) {
        renameShare("Send");
        return unverifiable();
    };
    EXPECT_EQ(act({})["effect"], "unverifiable");

    // A change before the action is not its effect once the handler observed the window itself:
    // the tree is compared from that pre-action observation.
    observe();
    renameShare("Print");
    std::string preAction;
    stub_ = [&](const ActionContext& context, const JSONParams& params) {
        preAction = context.currentSnapshot(params, false).treeText;
        return unverifiable();
    };
    EXPECT_EQ(act({})["effect"], "unverifiable");
    EXPECT_NE(preAction.find("Print"), std::string::npos);
    // A change between that observation and the one after the action is.
    observe();
    stub_ = [&](const ActionContext& context, const JSONParams& params) {
        (void)context.currentSnapshot(params, false);
        renameShare("Send");
        return unverifiable();
    };
    EXPECT_EQ(act({})["effect"], "confirmed");
    // A handler that did not observe is compared from what the client saw.
    observe();
    renameShare("Mail");
    stub_ = [](const ActionContext&, const JSONParams&) { return unverifiable(); };
    EXPECT_EQ(act({})["effect"], "confirmed");

    // An outcome whose effect a tree change cannot show stays unverifiable, the change noted.
    observe();
    stub_ = [this](const ActionContext&, const JSONParams&) {
        renameShare("Share");
        auto outcome = unverifiable("value_mismatch");
        outcome.treeChange = TreeChangeEvidence::notEvidence;
        return outcome;
    };
    const auto noted = act({});
    EXPECT_EQ(noted["effect"], "unverifiable");
    EXPECT_EQ(noted["effectDetail"], (json{{"treeChanged", true}, {"reason", "value_mismatch"}}));
    EXPECT_EQ(noted["escalation"]["recommended"], "foreground");
    EXPECT_EQ(noted["action"]["verification"]["state"], "unverified");

    // A pointer move is not confirmed by a change.
    observe();
    stub_ = [this](const ActionContext&, const JSONParams&) {
        renameShare("Print");
        return unverifiable("synthetic_cursor_move");
    };
    EXPECT_EQ(act({})["effect"], "unverifiable");
}

TEST_F(ActionResultTest, TheHandlersObservationChecksTheNamedElements)
{
    observe({{"snapshotId", "s00000001"}});
    observe({{"snapshotId", "s00000002"}});
    stub_ = [](const ActionContext& context, const JSONParams& params) {
        context.currentSnapshot(params, false);
        return unverifiable();
    };
    const auto before = provider_.snapshotCache().snapshotsById().size();
    EXPECT_EQ(errorOf([&] {
        act({{"elementIndex", 1}, {"elementToken", "s00000001:1"}});
    }),
        "stale_element_token: element target belongs to stale or unknown snapshot 's00000001' (latest is 's00000002'); call observe "
        "to obtain fresh tokens");
    // Only the handler's own observation was made.
    EXPECT_EQ(provider_.snapshotCache().snapshotsById().size(), before + 1);
    EXPECT_EQ(act({{"elementIndex", 1}, {"elementToken", "s00000002:1"}})["effect"], "unverifiable");
}

TEST_F(ActionResultTest, TheObservationAfterTheActionHasNoScreenshotUnlessAskedAndNeverRecoversOrRecognises)
{
    struct Case {
        JSONParams params;
        bool screenshot;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{{"noScreenshot", false}}, false},
        {{{"includeScreenshot", "yes"}}, false},
        {{{"includeScreenshot", true}, {"noScreenshot", true}}, true},
        {{{"includeScreenshot", true}, {"includePerception", true}, {"restoreWindow", true}, {"activate", true}}, true},
    };
    for (const auto& [params, screenshot] : cases) {
        const auto answer = act(params);
        EXPECT_EQ(answer["screenshot"].is_object(), screenshot) << json(params.size());
        EXPECT_FALSE(answer.contains("perception"));
        // The handler sees the request as sent.
        EXPECT_EQ(seenParams_.size(), params.size() + 1);
    }
    EXPECT_TRUE(windows_.activationLog().empty());
    EXPECT_TRUE(recognizer_.requests().empty());
}

TEST_F(ActionResultTest, AClosedWindowIsReplacedByTheAppsRemainingWindowOnlyWhenTheRequestNamedOne)
{
    const auto groceries = ScriptedWindowServer::window(7, notesPid, Rect{{100, 100}, {400, 300}}, "Groceries");
    const auto recipes = ScriptedWindowServer::window(9, notesPid, Rect{{600, 100}, {300, 200}}, "Recipes");
    auto closing = [this](std::vector<std::uint32_t> windows) {
        stub_ = [this, windows](const ActionContext&, const JSONParams&) {
            for (auto window : windows)
                windows_.remove(window);
            return unverifiable();
        };
    };
    closing({7});
    EXPECT_EQ(act({{"windowId", 7}})["action"]["targetWindowId"], 9);
    windows_.add(groceries);
    closing({9});
    EXPECT_EQ(act({{"windowIndex", 1}})["action"]["targetWindowId"], 7);
    windows_.add(recipes);

    // The second observation's error ends the request, as does the first one's without a selector.
    closing({7, 9});
    EXPECT_EQ(errorOf([&] { act({{"windowId", 7}}); }), "window_not_found: app 'Notes' has no on-screen window");
    windows_.add(groceries).add(recipes);
    EXPECT_EQ(errorOf([&] { act({}); }), "window_not_found: app 'Notes' has no on-screen window");
    EXPECT_EQ(calls_, 4);
}

TEST_F(ActionResultTest, RefusedApplicationsAndFailingHandlersEndTheRequestWithoutAnOutcome)
{
    EXPECT_EQ(errorOf([&] {
        provider_.handle("stubAction", {{"app", "Orvane"}});
    }),
        "app_blocked: controlling 'com.example.orvane' is blocked for safety; read-only screenshots and state inspection are allowed");
    EXPECT_EQ(errorOf([&] { provider_.handle("stubAction", {{"app", "Nowhere"}}); }).substr(0, 14), "app_not_found:");
    EXPECT_EQ(calls_, 0);

    // Without an app the handler runs and the observation reports the missing app.
    EXPECT_EQ(errorOf([&] { provider_.handle("stubAction", {{"app", 5}}); }), "invalid_argument: missing app");
    EXPECT_EQ(calls_, 1);

    stub_ = [](const ActionContext&, const JSONParams&) -> DeliveryOutcome {
        throw ProviderError::coded("element_not_found", "no element 4");
    };
    const auto before = provider_.snapshotCache().snapshotsById().size();
    EXPECT_EQ(errorOf([&] { act({}); }), "element_not_found: no element 4");
    EXPECT_EQ(provider_.snapshotCache().snapshotsById().size(), before);
}

// An action observes its window before delivering anything: an application that does not
// respond gets no input, and the answer says why at once.
TEST_F(ActionResultTest, AnActionOnAnApplicationThatDoesNotRespondDeliversNothing)
{
    accessibility_.setApplicationResponse(notesPid, ApplicationResponse::stopped);
    const std::pair<const char*, JSONParams> actions[] = {
        {"click", {{"x", 20}, {"y", 20}}},
        {"typeText", {{"text", "milk"}}},
        {"pressKey", {{"key", "return"}}},
    };
    for (const auto& [method, params] : actions) {
        const auto before = clock_.elapsed();
        EXPECT_EQ(errorOf([&] { act(params, method); }),
            "app_not_responding: app 'Notes' (pid 412) is stopped and does not respond; continue it (kill -CONT 412), then retry.")
            << method;
        EXPECT_EQ(clock_.elapsed() - before, std::chrono::milliseconds(0)) << method;
    }
    EXPECT_TRUE(events_.posted().empty());
}

TEST_F(ActionResultTest, RightAndDoubleClicksClickWithTheirButtonAndCount)
{
    std::vector<JSONParams> seen;
    provider_.registerClickActions([&](const ActionContext&, const JSONParams& params) {
        seen.push_back(params);
        return unverifiable();
    });
    act({{"clickCount", 3}}, "rightClick");
    act({{"mouseButton", "right"}}, "doubleClick");
    act({{"mouseButton", "middle"}, {"clickCount", 3}}, "click");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].at("mouseButton"), JSONValue("right"));
    EXPECT_EQ(seen[0].at("clickCount"), JSONValue(1));
    EXPECT_EQ(seen[1].at("mouseButton"), JSONValue("left"));
    EXPECT_EQ(seen[1].at("clickCount"), JSONValue(2));
    EXPECT_EQ(seen[2].at("mouseButton"), JSONValue("middle"));
    EXPECT_EQ(seen[2].at("clickCount"), JSONValue(3));
}

TEST_F(ActionResultTest, ARightClickReachesTheClickHandlerAsOneRightClick)
{
    int menus = 0;
    accessibility_.onAction(accessibility_.element("share"), "AXShowMenu", [&] {
        ++menus;
        renameShare("Share (menu)");
    });
    observe();
    const auto answer = act({{"elementIndex", 1}, {"clickCount", 3}, {"mouseButton", "left"}}, "rightClick");
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(answer["action"]["actionName"], "AXShowMenu");
    EXPECT_EQ(answer["effect"], "confirmed");
    EXPECT_EQ(answer["action"]["targetWindowId"], 7);
}

} // namespace
} // namespace orvane
