#include "client/action_verbs.hpp"

#include <gtest/gtest.h>
#include <set>

namespace orvane::client {
namespace {

using nlohmann::json;

std::vector<std::string> words(std::initializer_list<const char*> list)
{
    return {list.begin(), list.end()};
}

json parametersOf(const std::string& verb, const std::vector<std::string>& arguments)
{
    const auto* row = ActionVerbs::findVerb(verb);
    EXPECT_NE(row, nullptr) << verb;
    return row ? ActionVerbs::requestParameters(*row, arguments).params : json();
}

struct TranslationCase {
    std::string verb;
    std::vector<std::string> arguments;
    json params;
};

TEST(ActionVerbsTest, TranslatesOptionsToRequestParameters)
{
    const std::vector<TranslationCase> cases = {
        {"click", words({"--app", "calc", "--element", "12"}), {{"app", "calc"}, {"elementIndex", 12}}},
        {"click", words({"--app", "calc", "--x", "10.5", "--y", "-3", "--button", "middle", "--count", "2", "--modifiers", "ctrl+shift"}),
            {{"app", "calc"}, {"x", 10.5}, {"y", -3.0}, {"mouseButton", "middle"}, {"clickCount", 2}, {"modifiers", "ctrl+shift"}}},
        {"click",
            words({"--app", "calc", "--window-id", "4194311", "--window-index", "0", "--element", "3", "--token", "s0000002a:3",
                "--snapshot-id", "s0000002a", "--expected-signature", "button|7|press", "--allow-uncached", "--delivery", "foreground",
                "--restore-window", "--screenshot", "--no-overlay"}),
            {{"app", "calc"}, {"windowId", 4194311}, {"windowIndex", 0}, {"elementIndex", 3}, {"elementToken", "s0000002a:3"},
                {"snapshotId", "s0000002a"}, {"expectedSignature", "button|7|press"}, {"allowUncached", true}, {"delivery", "foreground"},
                {"restoreWindow", true}, {"includeScreenshot", true}, {"overlay", false}}},
        // A recognised-text region: its bounds and the perception target source.
        {"click", words({"--app", "calc", "--perception-bounds", "{\"x\":10,\"y\":10,\"w\":20,\"h\":20}", "--token", "s00000001:0"}),
            {{"app", "calc"}, {"targetSource", "perception"}, {"targetBounds", {{"x", 10}, {"y", 10}, {"w", 20}, {"h", 20}}},
                {"elementToken", "s00000001:0"}}},
        {"right-click", words({"--app", "calc", "--x", "1", "--y", "2"}), {{"app", "calc"}, {"x", 1.0}, {"y", 2.0}}},
        {"double-click", words({"--app", "calc", "--element", "0", "--modifiers", "alt"}),
            {{"app", "calc"}, {"elementIndex", 0}, {"modifiers", "alt"}}},
        {"move-cursor", words({"--app", "calc", "--x", "1e2", "--y", "0"}), {{"app", "calc"}, {"x", 100.0}, {"y", 0.0}}},
        {"drag",
            words({"--app", "calc", "--from-element", "1", "--to-element", "2", "--token", "s00000003:1", "--to-token", "s00000003:2",
                "--to-snapshot-id", "s00000003", "--to-expected-signature", "row|b|", "--to-allow-uncached"}),
            {{"app", "calc"}, {"fromElementIndex", 1}, {"toElementIndex", 2}, {"elementToken", "s00000003:1"},
                {"toElementToken", "s00000003:2"}, {"toSnapshotId", "s00000003"}, {"toExpectedSignature", "row|b|"},
                {"toAllowUncached", true}}},
        {"drag", words({"--app", "calc", "--from-x", "1", "--from-y", "2", "--to-x", "3", "--to-y", "4"}),
            {{"app", "calc"}, {"fromX", 1.0}, {"fromY", 2.0}, {"toX", 3.0}, {"toY", 4.0}}},
        {"scroll", words({"--app", "calc", "--direction", "down", "--pages", "0.5", "--element", "7"}),
            {{"app", "calc"}, {"direction", "down"}, {"pages", 0.5}, {"elementIndex", 7}}},
        // Text keeps its blanks and may be empty; the provider decides whether empty is allowed.
        {"type-text", words({"--app", "calc", "--text", " 12 + 3 "}), {{"app", "calc"}, {"text", " 12 + 3 "}}},
        {"paste-text", words({"--app", "calc", "--text", "--not-an-option"}), {{"app", "calc"}, {"text", "--not-an-option"}}},
        {"press-key", words({"--app", "calc", "--key", "return"}), {{"app", "calc"}, {"key", "return"}}},
        {"hotkey", words({"--app", "calc", "--key", "ctrl+a"}), {{"app", "calc"}, {"key", "ctrl+a"}}},
        {"set-value", words({"--app", "calc", "--element", "4", "--value", ""}), {{"app", "calc"}, {"elementIndex", 4}, {"value", ""}}},
        {"select-text", words({"--app", "calc", "--element", "4", "--text", "", "--place", "end"}),
            {{"app", "calc"}, {"elementIndex", 4}, {"text", ""}, {"place", "end"}}},
        {"perform-secondary-action", words({"--app", "calc", "--element", "4", "--action", "show menu"}),
            {{"app", "calc"}, {"elementIndex", 4}, {"action", "show menu"}}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(parametersOf(testCase.verb, testCase.arguments), testCase.params) << testCase.verb << " " << testCase.params.dump();
}

TEST(ActionVerbsTest, JsonOutputIsNoRequestParameter)
{
    const auto request
        = ActionVerbs::requestParameters(*ActionVerbs::findVerb("click"), words({"--json", "--app", "calc", "--x", "1", "--y", "1"}));
    EXPECT_TRUE(request.json);
    EXPECT_EQ(request.params, json({{"app", "calc"}, {"x", 1.0}, {"y", 1.0}}));
    EXPECT_FALSE(ActionVerbs::requestParameters(*ActionVerbs::findVerb("click"), words({"--app", "calc"})).json);
}

TEST(ActionVerbsTest, RejectsMalformedCommandLines)
{
    const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> cases = {
        {"click", words({"--x", "1", "--y", "1"}), "click needs --app"},
        {"click", words({"--app"}), "--app needs a value"},
        {"click", words({"--app", "calc", "--bogus"}), "unknown option --bogus for click"},
        {"click", words({"--app", "calc", "stray"}), "unexpected argument 'stray' for click"},
        {"click", words({"--app", "calc", "--app", "other"}), "--app is given twice"},
        {"click", words({"--app", "calc", "--x", "ten"}), "--x needs a number, not 'ten'"},
        {"click", words({"--app", "calc", "--x", "1px"}), "--x needs a number, not '1px'"},
        {"click", words({"--app", "calc", "--x", "nan"}), "--x needs a number, not 'nan'"},
        {"click", words({"--app", "calc", "--x", "inf"}), "--x needs a number, not 'inf'"},
        {"click", words({"--app", "calc", "--element", "-1"}), "--element needs a whole number, not '-1'"},
        {"click", words({"--app", "calc", "--element", "1.5"}), "--element needs a whole number, not '1.5'"},
        {"click", words({"--app", "calc", "--element", ""}), "--element needs a whole number, not ''"},
        {"click", words({"--app", "calc", "--window-id", "4294967296"}), "--window-id needs a whole number, not '4294967296'"},
        {"click", words({"--app", "calc", "--button", "left-ish"}), "--button is left|right|middle, not 'left-ish'"},
        {"click", words({"--app", "calc", "--delivery", "later"}), "--delivery is auto|background|foreground, not 'later'"},
        {"click", words({"--app", "calc", "--perception-bounds", "[1,2,3,4]"}),
            "--perception-bounds needs a JSON object, like '{\"x\":X,\"y\":Y,\"w\":W,\"h\":H}', not '[1,2,3,4]'"},
        {"click", words({"--app", "calc", "--perception-bounds", "{\"x\":"}),
            "--perception-bounds needs a JSON object, like '{\"x\":X,\"y\":Y,\"w\":W,\"h\":H}', not '{\"x\":'"},
        // Options of one verb are unknown to another.
        {"right-click", words({"--app", "calc", "--button", "left"}), "unknown option --button for right-click"},
        {"drag", words({"--app", "calc", "--element", "1"}), "unknown option --element for drag"},
        {"scroll", words({"--app", "calc"}), "scroll needs --direction"},
        {"scroll", words({"--app", "calc", "--direction", "sideways"}), "--direction is up|down|left|right, not 'sideways'"},
        {"type-text", words({"--app", "calc"}), "type-text needs --text"},
        {"set-value", words({"--app", "calc", "--value", "1"}), "set-value needs --element"},
        {"select-text", words({"--app", "calc", "--element", "1", "--text", "a", "--place", "middle"}),
            "--place is select|start|end, not 'middle'"},
        {"perform-secondary-action", words({"--app", "calc", "--element", "1"}), "perform-secondary-action needs --action"},
    };
    for (const auto& [verb, arguments, message] : cases) {
        try {
            const auto params = parametersOf(verb, arguments);
            ADD_FAILURE() << verb << " accepted " << params.dump() << ", expected: " << message;
        } catch (const UsageError& error) {
            EXPECT_EQ(error.message, message) << verb;
        }
    }
}

TEST(ActionVerbsTest, EveryVerbCallsAnActionMethodAndTakesTheSharedOptions)
{
    const std::set<std::string> methods = {"click", "rightClick", "doubleClick", "moveCursor", "drag", "scroll", "typeText", "pressKey",
        "hotkey", "pasteText", "setValue", "selectText", "performSecondaryAction"};
    std::set<std::string> names;
    std::set<std::string> called;
    for (const auto& verb : ActionVerbs::actionVerbs()) {
        EXPECT_TRUE(names.insert(verb.name).second) << "two rows for " << verb.name;
        EXPECT_TRUE(methods.contains(verb.method)) << verb.method;
        called.insert(verb.method);
        EXPECT_EQ(ActionVerbs::findVerb(verb.name), &verb);
        std::set<std::string> options;
        std::set<std::string> parameters;
        for (const auto& row : verb.options) {
            EXPECT_TRUE(options.insert(row.option).second) << verb.name << " lists " << row.option << " twice";
            EXPECT_TRUE(parameters.insert(row.parameter).second) << verb.name << " fills " << row.parameter << " twice";
            EXPECT_NE(ActionVerbs::usage(verb, ActionVerbs::UsageDetail::Full).find(row.option), std::string::npos)
                << row.option << " missing from the usage of " << verb.name;
        }
        for (const auto* shared : {"--app", "--window-id", "--window-index", "--token", "--snapshot-id", "--expected-signature",
                 "--allow-uncached", "--delivery", "--restore-window", "--screenshot", "--diff", "--max-chars"})
            EXPECT_TRUE(options.contains(shared)) << verb.name << " lacks " << shared;
    }
    EXPECT_EQ(called, methods);
    EXPECT_EQ(ActionVerbs::findVerb("get-app-state"), nullptr);
}

TEST(ActionVerbsTest, AnElementByIndexGetsTheRememberedSnapshot)
{
    const std::string remembered = "0d6f3c0e-7a43-4c1e-9a61-1f0b0e2d9c11";
    const std::vector<std::tuple<json, std::optional<std::string>, json>> cases = {
        {{{"app", "calc"}, {"elementIndex", 3}}, remembered, {{"app", "calc"}, {"elementIndex", 3}, {"snapshotId", remembered}}},
        {{{"app", "calc"}, {"fromElementIndex", 1}, {"toElementIndex", 2}}, remembered,
            {{"app", "calc"}, {"fromElementIndex", 1}, {"toElementIndex", 2}, {"snapshotId", remembered}}},
        {{{"app", "calc"}, {"toElementIndex", 2}}, remembered, {{"app", "calc"}, {"toElementIndex", 2}, {"snapshotId", remembered}}},
        // What the command named itself wins.
        {{{"app", "calc"}, {"elementIndex", 3}, {"snapshotId", "s00000002"}}, remembered,
            {{"app", "calc"}, {"elementIndex", 3}, {"snapshotId", "s00000002"}}},
        {{{"app", "calc"}, {"elementIndex", 3}, {"elementToken", "s00000002:3"}}, remembered,
            {{"app", "calc"}, {"elementIndex", 3}, {"elementToken", "s00000002:3"}}},
        // Points and keys name no element; nothing remembered, nothing added.
        {{{"app", "calc"}, {"x", 1.0}, {"y", 2.0}}, remembered, {{"app", "calc"}, {"x", 1.0}, {"y", 2.0}}},
        {{{"app", "calc"}, {"elementIndex", 3}}, std::nullopt, {{"app", "calc"}, {"elementIndex", 3}}},
        {{{"app", "calc"}, {"elementIndex", 3}}, std::string(), {{"app", "calc"}, {"elementIndex", 3}}},
    };
    for (const auto& [params, snapshotId, expected] : cases)
        EXPECT_EQ(ActionVerbs::withRememberedSnapshot(params, snapshotId), expected) << params.dump();
}

TEST(ActionVerbsTest, SummarisesTheOutcome)
{
    const std::vector<std::pair<json, std::string>> cases = {
        {{{"deliveryPath", "accessibility"}, {"effect", "confirmed"},
             {"action",
                 {{"deliveryPath", "accessibility"}, {"effect", "confirmed"}, {"fallbackReason", nullptr},
                     {"verification", {{"state", "verified"}, {"property", "state"}, {"expected", nullptr}, {"actualPreview", nullptr}}}}}},
            "delivered via accessibility, effect confirmed\nverification: verified, property \"state\"\n"},
        {{{"deliveryPath", "background_native"}, {"effect", "refused"}, {"escalation", {{"recommended", "foreground"}, {"reason", "R"}}},
             {"action",
                 {{"deliveryPath", "background_native"}, {"effect", "refused"}, {"fallbackReason", "no accessibility action"},
                     {"verification", {{"state", "unverified"}, {"reason", "R"}, {"expected", "12"}, {"actualPreview", "1"}}},
                     {"escalation", {{"recommended", "foreground"}, {"reason", "R"}}}}}},
            "delivered via background_native, effect refused\nverification: unverified, reason \"R\", expected \"12\", actualPreview \"1\"\n"
            "fallback: no accessibility action\nescalation: foreground recommended (R)\n"},
        // An answer without the action object still reports its top-level outcome.
        {{{"deliveryPath", "synthetic"}, {"effect", "unverifiable"}}, "delivered via synthetic, effect unverifiable\n"},
        {json::object(), "delivered via unknown, effect unknown\n"},
    };
    for (const auto& [result, summary] : cases)
        EXPECT_EQ(ActionVerbs::outcomeSummary(result), summary) << result.dump();
}

} // namespace
} // namespace orvane::client
