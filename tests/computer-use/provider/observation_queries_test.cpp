// "find" and "waitFor" on the scripted desktop: the elements a query matches and the snapshot
// their indexes belong to, and waits that end on an announced change, on a polled one, on a
// window that shows, or at their timeout with what the last observation showed.

#include "provider/provider.hpp"
#include "scripted_desktop_fixture.hpp"

namespace orvane {
namespace {

using N = ScriptedNode;
using namespace std::chrono_literals;

constexpr std::int32_t notesPid = 412;

class ObservationQueriesTest : public testing::ScriptedDesktopTest {
protected:
    ObservationQueriesTest()
    {
        windows_.setDisplays({{Rect{{0, 0}, {1440, 900}}, 1, true}});
        workspace_.add({.pid = notesPid, .localizedName = "Notes", .bundleIdentifier = "com.example.notes", .isActive = true});
        windows_.add(ScriptedWindowServer::window(7, notesPid, Rect{{100, 100}, {400, 300}}, "Groceries"));
        app_ = accessibility_.addApplication(notesPid, "Notes",
            {
                N("AXWindow")
                    .key("doc")
                    .title("Groceries")
                    .attribute("AXWindowNumber", std::int64_t{7})
                    .frame(100, 100, 400, 300)
                    .children({
                        N("AXButton").key("share").title("Share").actions({"AXPress"}).frame(110, 110, 60, 20),
                        N("AXButton").key("send").title("Send list").attribute("AXEnabled", false).actions({"AXPress"}).frame(180, 110, 60, 20),
                        N("AXTextField").key("field").title("Shop").value(std::string("Corner shop")).settable("AXValue").frame(110, 135, 200, 20),
                        N("AXTextArea").key("text").value(std::string("milk, eggs")).frame(110, 160, 300, 180),
                    }),
                // Its window shows only when a test adds it to the window server.
                N("AXWindow")
                    .key("save")
                    .title("Save As")
                    .attribute("AXWindowNumber", std::int64_t{9})
                    .frame(200, 200, 300, 200)
                    .children({
                        N("AXButton").key("save-button").title("Save").frame(400, 360, 60, 20),
                    }),
            });
        accessibility_.setAttribute(app_, "AXFocusedWindow", accessibility_.element("doc"));
    }

    nlohmann::json call(const std::string& method, JSONParams params)
    {
        params.emplace("app", "Notes");
        return provider_.handle(method, params);
    }

    static std::vector<std::string> names(const nlohmann::json& matches)
    {
        std::vector<std::string> found;
        for (const auto& match : matches)
            found.push_back(match["name"].get<std::string>().empty() ? match["line"].get<std::string>() : match["name"].get<std::string>());
        return found;
    }

    // The change comes in the middle of an observation, after the elements before the text area
    // were read: that round still sees the old state, the next one the new.
    void changeDuringObservation(int observation, std::function<void()> change)
    {
        constexpr int textValueReadsPerObservation = 1;
        auto count = std::make_shared<int>(0);
        accessibility_.onRead(accessibility_.element("text"), "AXValue", [count, observation, change] {
            if (++*count == (observation - 1) * textValueReadsPerObservation + 1)
                change();
        });
    }

    Element app_;
    Provider provider_{ProviderEnvironment{.platform = "linux",
        .workspace = &workspace_,
        .accessibility = &accessibility_,
        .selfPid = selfPid,
        .displayServer = "x11",
        .desktop = services()}};
};

TEST_F(ObservationQueriesTest, FindAnswersTheMatchingRecordsOfAFreshSnapshot)
{
    struct Case {
        JSONParams query;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{{"role", "BUTTON"}}, {"Share", "Send list"}},
        {{{"name", "send"}}, {"Send list"}},
        {{{"name", "Send"}, {"match", "exact"}}, {}},
        {{{"name", "send LIST"}, {"match", "exact"}}, {"Send list"}},
        {{{"value", "eggs"}}, {""}},
        {{{"role", "button"}, {"text", "disabled"}}, {"Send list"}},
        {{{"text", "corner"}}, {"Shop"}},
        {{{"name", "nothing like it"}}, {}},
    };
    for (const auto& testCase : cases) {
        const auto answer = call("find", testCase.query);
        auto expected = testCase.names;
        const auto found = names(answer["matches"]);
        ASSERT_EQ(found.size(), expected.size()) << nlohmann::json(found).dump();
        for (std::size_t position = 0; position < found.size(); ++position) {
            if (expected[position].empty()) {
                EXPECT_TRUE(found[position].find("milk, eggs") != std::string::npos) << found[position];
            } else {
                EXPECT_EQ(found[position], expected[position]);
            }
        }
        EXPECT_EQ(answer["matchCount"], expected.size());
        EXPECT_EQ(answer["fresh"], true);
        EXPECT_FALSE(answer["snapshot"].contains("treeText"));
    }
}

TEST_F(ObservationQueriesTest, FindIndexesBelongToTheSnapshotActionsUse)
{
    const auto answer = call("find", {{"name", "Share"}, {"snapshotId", "s00000001"}});
    const auto& match = answer["matches"][0];
    EXPECT_EQ(match["line"], match["index"].dump() + " button Share");
    // The fresh snapshot is the latest, under the client's sequence: an action naming its index
    // and token is accepted.
    EXPECT_EQ(errorOf([&] {
        provider_.currentSnapshot({{"app", "Notes"}, {"elementIndex", match["index"].get<double>()},
                                      {"elementToken", "s00000001:" + match["index"].dump()}},
            false);
    }),
        "no error");

    // From the latest snapshot nothing is observed again: a renamed button is not seen.
    accessibility_.setAttribute(accessibility_.element("share"), "AXTitle", std::string("Post"));
    const auto latest = call("find", {{"name", "Share"}, {"from", "latest"}});
    EXPECT_EQ(latest["fresh"], false);
    EXPECT_EQ(latest["matchCount"], 1);
    EXPECT_EQ(call("find", {{"name", "Share"}})["matchCount"], 0);
}

TEST_F(ObservationQueriesTest, FindLimitsTheMatchesAndSaysSo)
{
    const auto answer = call("find", {{"role", "button"}, {"limit", 1}});
    EXPECT_EQ(answer["matches"].size(), 1u);
    EXPECT_EQ(answer["matchCount"], 2);
    EXPECT_EQ(answer["truncated"], true);
}

TEST_F(ObservationQueriesTest, BadQueriesAreInvalidArguments)
{
    struct Case {
        const char* method;
        JSONParams params;
        std::string error;
    };
    const Case cases[] = {
        {"find", {}, "invalid_argument: the query needs at least one of role, name, value or text"},
        {"find", {{"name", "x"}, {"match", "regex"}}, "invalid_argument: match must be 'substring' or 'exact'"},
        {"find", {{"name", "x"}, {"limit", 0}}, "invalid_argument: limit must be a whole number from 1 to 200"},
        {"find", {{"name", "x"}, {"limit", 2.5}}, "invalid_argument: limit must be a whole number from 1 to 200"},
        {"find", {{"name", "x"}, {"from", "cache"}}, "invalid_argument: from must be 'fresh' or 'latest'"},
        {"waitFor", {{"name", "x"}},
            "invalid_argument: condition must be one of 'appears', 'disappears', 'enabled', 'value', 'windowTitle', 'stable'"},
        {"waitFor", {{"condition", "appears"}}, "invalid_argument: the query needs at least one of role, name, value or text"},
        {"waitFor", {{"condition", "appears"}, {"name", "x"}, {"timeoutMs", 30001}},
            "invalid_argument: timeoutMs must be a whole number from 0 to 30000"},
        {"waitFor", {{"condition", "value"}, {"name", "x"}}, "invalid_argument: the value condition needs expectedValue"},
        {"waitFor", {{"condition", "windowTitle"}}, "invalid_argument: the windowTitle condition needs a title"},
        {"waitFor", {{"condition", "stable"}, {"stableMs", 0}}, "invalid_argument: stableMs must be a whole number from 1 to 10000"},
        {"batch", {}, "invalid_argument: steps must be a non-empty array of {\"method\", \"params\"} objects"},
        {"batch", {{"steps", JSONValue::Array{JSONValue::Object{{"method", "killApp"}}}}},
            "invalid_argument: step 0 needs a method that acts on the window (click, typeText, ... or waitFor)"},
        {"batch", {{"steps", JSONValue::Array{JSONValue::Object{{"method", "click"}}, JSONValue(3)}}},
            "invalid_argument: step 1 is not an object"},
        {"getAppState", {{"maxTreeChars", 10}}, "invalid_argument: maxTreeChars must be a whole number from 500 to 10000000"},
        {"getAppState", {{"treeRoot", -1}}, "invalid_argument: treeRoot must be a whole number from 0 to 9007199254740992"},
        {"getAppState", {{"treeRoot", 99}}, "element_not_found: element 99 is not in the tree of this window"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(errorOf([&] { call(testCase.method, testCase.params); }), testCase.error) << testCase.method;
    EXPECT_EQ(errorOf([&] { provider_.handle("find", {{"app", "Nowhere"}, {"name", "x"}}); }).substr(0, 14), "app_not_found:");
}

// The change comes while the rounds go on; announced, a round does not sleep for it.
TEST_F(ObservationQueriesTest, WaitForEndsOnTheObservationInWhichTheConditionHeld)
{
    struct Case {
        const char* name;
        JSONParams condition;
        std::function<void()> change;
        bool announced;
    };
    auto& accessibility = accessibility_;
    const Case cases[] = {
        {"enabled, announced", {{"condition", "enabled"}, {"name", "Send list"}},
            [&accessibility] { accessibility.setAttribute(accessibility.element("send"), "AXEnabled", true); }, true},
        {"enabled, polled", {{"condition", "enabled"}, {"name", "Send list"}},
            [&accessibility] { accessibility.setAttribute(accessibility.element("send"), "AXEnabled", true); }, false},
        {"value", {{"condition", "value"}, {"role", "text field"}, {"expectedValue", "market"}},
            [&accessibility] { accessibility.setAttribute(accessibility.element("field"), "AXValue", std::string("Market hall")); }, true},
        {"disappears", {{"condition", "disappears"}, {"name", "Share"}},
            [&accessibility] { accessibility.setAttribute(accessibility.element("share"), "AXTitle", std::string("Post")); }, true},
        {"appears", {{"condition", "appears"}, {"name", "Post"}},
            [&accessibility] { accessibility.setAttribute(accessibility.element("share"), "AXTitle", std::string("Post")); }, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        accessibility_.setAttribute(accessibility_.element("send"), "AXEnabled", false);
        accessibility_.setAttribute(accessibility_.element("share"), "AXTitle", std::string("Share"));
        accessibility_.setAttribute(accessibility_.element("field"), "AXValue", std::string("Corner shop"));
        accessibility_.setAnnouncesChanges(testCase.announced);
        changeDuringObservation(2, testCase.change);
        const auto sleptBefore = clock_.elapsed();
        const auto answer = call("waitFor", testCase.condition);
        EXPECT_EQ(answer["waitFor"]["held"], true);
        EXPECT_EQ(answer["waitFor"]["observations"], 3);
        // Announced, the round after the change does not sleep; polled, every round sleeps the interval.
        EXPECT_EQ(clock_.elapsed() - sleptBefore, testCase.announced ? 100ms : 200ms);
        // The answer is an observation, remembered as the latest.
        EXPECT_EQ(answer["snapshot"]["id"], provider_.cachedSnapshot({{"app", "Notes"}})->id);
        EXPECT_TRUE(answer["snapshot"]["treeText"].get<std::string>().find("Groceries") != std::string::npos);
        accessibility_.onRead(accessibility_.element("text"), "AXValue", [] {});
    }
}

// The dialog's window is found by the window server's title, and the answer observes it.
TEST_F(ObservationQueriesTest, WaitForAWindowTitleObservesThatWindow)
{
    EXPECT_EQ(errorOf([&] {
        call("waitFor", {{"condition", "windowTitle"}, {"title", "save as"}, {"timeoutMs", 300}});
    }),
        "wait_timeout: the condition windowTitle (title 'save as') did not hold within 300 ms");
    EXPECT_EQ(clock_.elapsed(), 300ms);

    windows_.add(ScriptedWindowServer::window(9, notesPid, Rect{{200, 200}, {300, 200}}, "Save As"));
    const auto answer = call("waitFor", {{"condition", "windowTitle"}, {"title", "save as"}, {"timeoutMs", 300}});
    EXPECT_EQ(answer["waitFor"]["condition"], "windowTitle");
    EXPECT_EQ(answer["waitFor"]["observations"], 1);
    EXPECT_EQ(answer["snapshot"]["window"]["id"], 9);
    EXPECT_EQ(answer["snapshot"]["window"]["title"], "Save As");
}

TEST_F(ObservationQueriesTest, WaitForTimesOutWithWhatTheLastObservationShowed)
{
    accessibility_.setAnnouncesChanges(true);
    try {
        call("waitFor", {{"condition", "appears"}, {"role", "button"}, {"name", "Delete"}, {"timeoutMs", 1000}});
        ADD_FAILURE() << "the wait held";
    } catch (const ProviderError& error) {
        EXPECT_EQ(error.code(), "wait_timeout");
        const auto latest = provider_.cachedSnapshot({{"app", "Notes"}})->id;
        EXPECT_EQ(error.message(),
            "the condition appears (role 'button', name 'Delete') did not hold within 1000 ms; the last "
            "observation ("
                + latest + ") showed window \"Groceries\" with 5 elements, 0 of them matching");
        EXPECT_EQ(error.details().at("lastSnapshotId"), latest);
    }
    // Nothing announced: each round waited for an announcement (the scripted backend cannot
    // wait, so it slept the poll interval instead) until the timeout.
    EXPECT_GE(accessibility_.announcementWaits(), 9);
    EXPECT_EQ(clock_.elapsed(), 1000ms);
}

// A cancelWaits (sent on another connection while the wait holds the provider lock) ends the
// wait in progress, alone or as a batch's step, at the round it came in; later waits run whole.
TEST_F(ObservationQueriesTest, CancelWaitsEndsTheWaitInProgressOnly)
{
    const JSONParams never = {{"condition", "appears"}, {"name", "Delete"}, {"timeoutMs", 30000}};
    struct Case {
        const char* name;
        std::string method;
        JSONParams params;
        std::string error;
    };
    const Case cases[] = {
        {"waitFor", "waitFor", never,
            "wait_cancelled: the wait for the condition appears (name 'Delete') was cancelled after 100 ms and 2 observations"},
        {"batch step", "batch", {{"steps", JSONValue::Array{JSONValue::Object{{"method", "waitFor"}, {"params", never}}}}}, ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        nlohmann::json cancelAnswer;
        changeDuringObservation(2, [&] { cancelAnswer = provider_.handle("cancelWaits", JSONParams{}); });
        const auto start = clock_.elapsed();
        if (testCase.method == "waitFor") {
            EXPECT_EQ(errorOf([&] { call("waitFor", testCase.params); }), testCase.error);
        } else {
            const auto answer = call("batch", testCase.params);
            EXPECT_EQ(answer["stoppedAt"], 0);
            EXPECT_EQ(answer["steps"][0]["error"]["code"], "wait_cancelled") << answer["steps"].dump();
        }
        EXPECT_EQ(cancelAnswer, (nlohmann::json{{"cancelledWaits", 1}}));
        EXPECT_LT(clock_.elapsed() - start, 1000ms);
        accessibility_.onRead(accessibility_.element("text"), "AXValue", [] {});
    }
    // Nothing in progress: the answer says so, and the next wait is not cut short by it.
    EXPECT_EQ(provider_.handle("cancelWaits", JSONParams{}), (nlohmann::json{{"cancelledWaits", 0}}));
    const auto start = clock_.elapsed();
    EXPECT_EQ(errorOf([&] {
        call("waitFor", {{"condition", "appears"}, {"name", "Delete"}, {"timeoutMs", 500}});
    }).substr(0, 13),
        "wait_timeout:");
    EXPECT_EQ(clock_.elapsed() - start, 500ms);
}

TEST_F(ObservationQueriesTest, WaitForStableNeedsTheTreeUnchangedForTheWholeWhile)
{
    // The tree changes during the first three rounds, then stays.
    auto reads = std::make_shared<int>(0);
    accessibility_.onRead(accessibility_.element("doc"), "AXChildren", [this, reads] {
        if (++*reads <= 3)
            accessibility_.setAttribute(accessibility_.element("text"), "AXValue", "milk " + std::to_string(*reads));
    });
    const auto answer = call("waitFor", {{"condition", "stable"}, {"stableMs", 300}});
    EXPECT_EQ(answer["waitFor"]["condition"], "stable");
    EXPECT_FALSE(answer["waitFor"].contains("matches"));
    // Rounds 3 to 6 see the same tree; 300 ms after round 3 is round 6.
    EXPECT_EQ(answer["waitFor"]["observations"], 6);
    EXPECT_EQ(clock_.elapsed(), 500ms);
}

// Diffs: of an unchanged window, after a change, against a named snapshot, and without a base.
TEST_F(ObservationQueriesTest, TreeDiffsShowWhatChangedSinceTheClientsLastObservation)
{
    const auto first = call("getAppState", {{"noScreenshot", true}, {"treeDiff", true}});
    EXPECT_EQ(first["snapshot"]["treeDiff"]["reason"], "no earlier observation of this window; the whole tree follows");
    EXPECT_TRUE(first["snapshot"].contains("treeText"));

    const auto unchanged = call("getAppState", {{"noScreenshot", true}, {"treeDiff", true}});
    EXPECT_FALSE(unchanged["snapshot"].contains("treeText"));
    EXPECT_EQ(unchanged["snapshot"]["treeDiff"]["since"], first["snapshot"]["id"]);
    EXPECT_EQ(unchanged["snapshot"]["treeDiff"]["text"], "");
    // Only the records of lines added come with a difference; the client has the others.
    EXPECT_TRUE(unchanged["elements"].empty());

    accessibility_.setAttribute(accessibility_.element("field"), "AXValue", std::string("Market hall"));
    const auto changed = call("getAppState", {{"noScreenshot", true}, {"treeDiff", true}});
    const auto text = changed["snapshot"]["treeDiff"]["text"].get<std::string>();
    EXPECT_NE(text.find("- \t3 text field (settable) Shop, Value: Corner shop"), std::string::npos) << text;
    EXPECT_NE(text.find("+ \t3 text field (settable) Shop, Value: Market hall"), std::string::npos) << text;
    ASSERT_EQ(changed["elements"].size(), 1u);
    EXPECT_EQ(changed["elements"][0]["value"], "Market hall");

    // Against the first snapshot by its id, and against one the cache no longer has.
    const auto sinceFirst = call("getAppState", {{"noScreenshot", true}, {"treeDiffSince", first["snapshot"]["id"].get<std::string>()}});
    EXPECT_EQ(sinceFirst["snapshot"]["treeDiff"]["since"], first["snapshot"]["id"]);
    EXPECT_EQ(call("getAppState", {{"noScreenshot", true}, {"treeDiffSince", "gone"}})["snapshot"]["treeDiff"]["reason"],
        "snapshot 'gone' is not kept any more; the whole tree follows");

    // Without the parameters the answer is the one it always was.
    const auto plain = call("getAppState", {{"noScreenshot", true}});
    EXPECT_FALSE(plain["snapshot"].contains("treeDiff"));
    EXPECT_TRUE(plain["snapshot"].contains("treeText"));
}

// A sheet opens in the window before its other elements: its lines are added with their indexes,
// and the elements after it, unchanged, are told as moved instead of repeated.
TEST_F(ObservationQueriesTest, ATreeDiffAfterADialogOpenedShowsItAndTheIndexesThatMoved)
{
    call("getAppState", {{"noScreenshot", true}});
    accessibility_.setAttribute(accessibility_.element("doc"), "AXChildren",
        ElementList{accessibility_.element("save-button"), accessibility_.element("share"), accessibility_.element("send"),
            accessibility_.element("field"), accessibility_.element("text")});
    const auto answer = call("getAppState", {{"noScreenshot", true}, {"treeDiff", true}});
    const auto& difference = answer["snapshot"]["treeDiff"];
    ASSERT_EQ(difference["full"], false) << difference.dump();
    EXPECT_EQ(difference["added"], 1);
    EXPECT_EQ(difference["removed"], 0);
    EXPECT_EQ(difference["renumbered"], nlohmann::json::parse(R"([{"from":1,"to":2,"count":4}])"));
    const auto text = difference["text"].get<std::string>();
    EXPECT_TRUE(text.starts_with("+ \t1 button Save\n")) << text;
    EXPECT_NE(text.find("= 1-4 are now 2-5"), std::string::npos) << text;
    ASSERT_EQ(answer["elements"].size(), 1u);
    EXPECT_EQ(answer["elements"][0]["name"], "Save");
}

TEST_F(ObservationQueriesTest, AnActionAnswerShowsItsEffectAsADiff)
{
    call("getAppState", {{"noScreenshot", true}});
    const auto find = call("find", {{"name", "Shop"}});
    const auto answer
        = call("setValue", {{"elementIndex", find["matches"][0]["index"].get<double>()}, {"value", "Market hall"}, {"treeDiff", true}});
    EXPECT_FALSE(answer["snapshot"].contains("treeText"));
    EXPECT_EQ(answer["snapshot"]["treeDiff"]["since"], find["snapshot"]["id"]);
    EXPECT_NE(answer["snapshot"]["treeDiff"]["text"].get<std::string>().find("+ \t3 text field (settable) Shop, Value: Market hall"),
        std::string::npos);
    EXPECT_TRUE(answer.contains("action"));
}

TEST_F(ObservationQueriesTest, AnObservationShowsTheSubtreeAndBudgetItWasAskedFor)
{
    const auto whole = call("getAppState", {{"noScreenshot", true}});
    const auto field = call("find", {{"name", "Shop"}})["matches"][0]["index"].get<std::int64_t>();
    const auto subtree = call("getAppState", {{"noScreenshot", true}, {"treeRoot", static_cast<double>(field)}});
    EXPECT_EQ(subtree["snapshot"]["treeRoot"], field);
    EXPECT_EQ(subtree["elements"].size(), 1u);
    EXPECT_NE(subtree["snapshot"]["treeText"].get<std::string>().find("Corner shop"), std::string::npos);
    EXPECT_EQ(subtree["snapshot"]["treeText"].get<std::string>().find("Share"), std::string::npos);

    // A budget the whole tree fits in changes nothing but says so.
    const auto roomy = call("getAppState", {{"noScreenshot", true}, {"maxTreeChars", 100000}});
    EXPECT_EQ(roomy["snapshot"]["treeText"], whole["snapshot"]["treeText"]);
    EXPECT_EQ(roomy["snapshot"]["treeBudget"]["full"], true);
    EXPECT_EQ(roomy["elements"].size(), whole["elements"].size());
}

// The second step names an element the window does not have: the third never runs, and the
// answer's observation is the window as the first left it.
TEST_F(ObservationQueriesTest, ABatchStopsAtTheFirstStepThatFails)
{
    call("getAppState", {{"noScreenshot", true}});
    const auto field = call("find", {{"name", "Shop"}})["matches"][0]["index"].get<double>();
    const JSONValue::Array steps = {
        JSONValue::Object{{"method", "setValue"}, {"params", JSONValue::Object{{"elementIndex", field}, {"value", "Market hall"}}}},
        JSONValue::Object{{"method", "click"}, {"params", JSONValue::Object{{"elementIndex", 99}}}},
        JSONValue::Object{{"method", "setValue"}, {"params", JSONValue::Object{{"elementIndex", field}, {"value", "Never"}}}},
    };
    const auto answer = call("batch", {{"steps", steps}});
    EXPECT_EQ(answer["completed"], 1);
    EXPECT_EQ(answer["stoppedAt"], 1);
    ASSERT_EQ(answer["steps"].size(), 2u);
    EXPECT_EQ(answer["steps"][0]["ok"], true);
    EXPECT_TRUE(answer["steps"][0].contains("action"));
    EXPECT_FALSE(answer["steps"][0].contains("snapshot"));
    EXPECT_EQ(answer["steps"][1]["ok"], false);
    EXPECT_EQ(answer["steps"][1]["error"]["code"], "stale_element_token") << answer["steps"][1].dump();
    EXPECT_NE(answer["snapshot"]["treeText"].get<std::string>().find("Value: Market hall"), std::string::npos);
    EXPECT_EQ(accessibility_.setValues(accessibility_.element("field")).size(), 1u);

    // Every step runs when none fails; the last one's observation is the answer's.
    const JSONValue::Array both = {
        JSONValue::Object{{"method", "setValue"}, {"params", JSONValue::Object{{"elementIndex", field}, {"value", "Corner shop"}}}},
        JSONValue::Object{{"method", "waitFor"},
            {"params", JSONValue::Object{{"condition", "value"}, {"name", "Shop"}, {"expectedValue", "corner"}}}},
    };
    const auto done = call("batch", {{"steps", both}, {"maxTreeChars", 100000}});
    EXPECT_EQ(done["completed"], 2);
    EXPECT_TRUE(done["stoppedAt"].is_null());
    EXPECT_EQ(done["steps"][1]["waitFor"]["held"], true);
    EXPECT_EQ(done["snapshot"]["treeBudget"]["full"], true);
}

} // namespace
} // namespace orvane
