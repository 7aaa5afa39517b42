// "verified" through the whole provider on the scripted desktop: an action answers verified only
// when its expected effect was read back (the typed text in the focused field, the value set,
// the selection made, the state a press implies), and says what it saw otherwise, even when the
// window's tree changed across the action: a lost character, a Return that saved nothing and a
// value the application did not take all change the tree and stay unverified.

#include "provider/provider.hpp"
#include "core/support/utf16_text.hpp"
#include "scripted/scripted_text_recognizer.hpp"
#include "scripted_desktop_fixture.hpp"

#include <functional>
#include <span>

namespace orvane {
namespace {

using nlohmann::json;
using N = ScriptedNode;

constexpr std::int32_t notesPid = 412;
constexpr std::uint32_t notesWindow = 7;

class VerifiedEffectsTest : public testing::ScriptedDesktopTest {
protected:
    VerifiedEffectsTest()
    {
        windows_.setDisplays({{Rect{{0, 0}, {1440, 900}}, 1, true}});
        workspace_.add({.pid = notesPid, .localizedName = "Notes", .bundleIdentifier = "com.example.notes", .isActive = true});
        windows_.add(ScriptedWindowServer::window(notesWindow, notesPid, Rect{{100, 100}, {400, 300}}, "notes.txt"));
        app_ = accessibility_.addApplication(notesPid, "Notes",
            {
                N("AXWindow")
                    .key("doc")
                    .title("notes.txt")
                    .attribute("AXWindowNumber", std::int64_t{notesWindow})
                    .frame(100, 100, 400, 300)
                    .children({
                        N("AXTextField")
                            .key("body")
                            .title("Body")
                            .value(std::string("Hello"))
                            .attribute("AXSelectedTextRange", AccessibilityRange{5, 0})
                            .settable("AXValue")
                            .writeTakesEffectButFails("AXSelectedTextRange")
                            .settable("AXFocused")
                            .frame(110, 140, 380, 20),
                        N("AXTextField")
                            .key("heading")
                            .title("Heading")
                            .value(std::string("Hello"))
                            .attribute("AXSelectedTextRange", AccessibilityRange{0, 0})
                            .settable("AXSelectedTextRange")
                            .settable("AXFocused")
                            .frame(110, 120, 380, 20),
                        N("AXSlider").key("level").title("Level").value(std::int64_t{10}).settable("AXValue").frame(110, 170, 200, 20),
                        N("AXCheckBox").key("bold").title("Bold").value(false).actions({"AXPress"}).frame(200, 200, 60, 20),
                        N("AXButton").key("clear").title("Clear").actions({"AXPress"}).frame(110, 200, 60, 20),
                        N("AXStaticText").key("status").value(std::string("ready")).frame(110, 230, 200, 20),
                    }),
            });
        accessibility_.setFocusedApplication(notesPid);
        accessibility_.setAttribute(app_, "AXFocusedWindow", accessibility_.element("doc"));
        accessibility_.setAttribute(app_, "AXFocusedUIElement", accessibility_.element("body"));
    }

    // The client's observation, then the action; the action object of the answer.
    json act(const std::string& method, JSONParams params)
    {
        params.emplace("app", "Notes");
        params.emplace("noScreenshot", true);
        (void)provider_.handle("getAppState", {{"app", "Notes"}, {"noScreenshot", true}});
        auto action = provider_.handle(method, params)["action"];
        action.erase("targetWindowId");
        return action;
    }

    double indexOf(const std::string& name)
    {
        const auto state = provider_.handle("getAppState", {{"app", "Notes"}, {"noScreenshot", true}});
        for (const auto& element : state["elements"]) {
            if (element.value("name", "") == name)
                return element["index"].get<double>();
        }
        ADD_FAILURE() << "no element named " << name;
        return -1;
    }

    // A line of the window outside the state digest: only the tree text shows it.
    void setStatus(const std::string& text) { accessibility_.setAttribute(accessibility_.element("status"), "AXValue", text); }

    // Typed characters land at the field's caret, except `lost` ones; the status line shows
    // that the application is busy either way, so the tree changes.
    void typingReaches(const std::string& lost)
    {
        events_.setReaction([this, lost](const PostedEvent& posted) {
            if (!posted.event.keyDown)
                return;
            setStatus("typing");
            const std::string text(posted.event.unicodeString.begin(), posted.event.unicodeString.end());
            if (text.empty() || lost.find(text) != std::string::npos)
                return;
            const auto body = accessibility_.element("body");
            const auto value = std::get<std::string>(*accessibility_.copyAttributeValue(body, "AXValue").value);
            accessibility_.setAttribute(body, "AXValue", value + text);
            accessibility_.setAttribute(body, "AXSelectedTextRange",
                AccessibilityRange{static_cast<std::int64_t>(Utf16Text::length(value + text)), 0});
        });
    }

    ScriptedTextRecognizer recognizer_;
    VisionPerception::Runner runner_{recognizer_, codec_, clock_};
    Provider provider_{ProviderEnvironment{.platform = "linux",
        .workspace = &workspace_,
        .accessibility = &accessibility_,
        .selfPid = selfPid,
        .displayServer = "x11",
        .desktop = services(),
        .perception = &runner_}};
    Element app_;

    // One row of a table of actions: what the application does meanwhile, the request, and the
    // "action" part of the answer.
    struct EffectCase {
        const char* name;
        std::function<void()> script;
        std::string method;
        std::function<JSONParams()> params;
        json action;
    };
    void expectActions(std::span<const EffectCase> cases)
    {
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.name);
            testCase.script();
            EXPECT_EQ(act(testCase.method, testCase.params()), testCase.action);
        }
    }
};

TEST_F(VerifiedEffectsTest, ATreeChangeWithoutTheExpectedEffectIsNeverVerified)
{
    const EffectCase cases[] = {
        {"a typed character lost", [this] { typingReaches("+"); }, "typeText",
            [] { return JSONParams{{"text", "+3="}, {"delivery", "foreground"}}; },
            json::parse(R"({"deliveryPath":"synthetic","path":"synthetic","effect":"unverifiable","actionName":"typeText",
                "fallbackReason":null,"effectDetail":{"property":"focusedText","expected":"+3=","actualPreview":"Hello3=",
                "treeChanged":true,"reason":"focused_text_not_read_back"},
                "verification":{"state":"unverified","reason":"focused_text_not_read_back","expected":"+3=","actualPreview":"Hello3="}})")},
        // The save dialog closed and the window's title says the document is still unsaved.
        {"a Return that saved nothing",
            [this] {
                events_.setReaction(
                    [this](const PostedEvent&) { accessibility_.setAttribute(accessibility_.element("doc"), "AXTitle", "*notes.txt"); });
            },
            "pressKey",
            [] { return JSONParams{{"key", "Return"}, {"delivery", "foreground"}}; },
            json::parse(R"({"deliveryPath":"synthetic","path":"synthetic","effect":"unverifiable","actionName":"pressKey",
                "fallbackReason":null,"effectDetail":{"property":"key","expected":"Return","treeChanged":true,"reason":"key_effect_unchecked"},
                "verification":{"state":"unverified","reason":"key_effect_unchecked","expected":"Return","actualPreview":null}})")},
        // The application keeps its value within its own bounds, and says so on its status line.
        {"a value not taken",
            [this] {
                const auto level = accessibility_.element("level");
                accessibility_.onSetAttribute(level, "AXValue", [this, level] {
                    accessibility_.setAttribute(level, "AXValue", std::int64_t{20});
                    setStatus("clamped");
                });
            },
            "setValue", [this] { return JSONParams{{"elementIndex", indexOf("Level")}, {"value", "42"}}; },
            json::parse(R"({"deliveryPath":"accessibility","path":"accessibility","effect":"unverifiable","actionName":"AXSetValue",
                "fallbackReason":null,"effectDetail":{"property":"value","expected":"42","actualPreview":"20","treeChanged":true,
                "reason":"value_mismatch"},"escalation":{"recommended":"foreground","reason":"ax_value_readback_mismatch"},
                "verification":{"state":"unverified","reason":"value_mismatch","expected":"42","actualPreview":"20"}})")},
        // The application moves the caret to the end of the found text instead of selecting it.
        {"a selection collapsed",
            [this] {
                const auto heading = accessibility_.element("heading");
                accessibility_.onSetAttribute(heading, "AXSelectedTextRange", [this, heading] {
                    accessibility_.setAttribute(heading, "AXSelectedTextRange", AccessibilityRange{5, 0});
                    setStatus("moved");
                });
            },
            "selectText", [this] { return JSONParams{{"elementIndex", indexOf("Heading")}, {"text", "ell"}}; },
            json::parse(R"({"deliveryPath":"accessibility","path":"accessibility","effect":"unverifiable","actionName":"AXSelectedTextRange",
                "fallbackReason":null,"effectDetail":{"property":"selection","expected":"ell","actualPreview":"5:0","treeChanged":true,
                "reason":"selection_readback_unverified"},
                "verification":{"state":"unverified","reason":"selection_readback_unverified","expected":"ell","actualPreview":"5:0"}})")},
        // The press moved the focus onto the check box (the window changed), but it stayed unticked.
        {"a check box press that did not tick it",
            [this] {
                accessibility_.onAction(accessibility_.element("bold"), "AXPress",
                    [this] { accessibility_.setAttribute(app_, "AXFocusedUIElement", accessibility_.element("bold")); });
            },
            "click", [this] { return JSONParams{{"elementIndex", indexOf("Bold")}}; },
            json::parse(R"({"deliveryPath":"accessibility","path":"accessibility","effect":"unverifiable","actionName":"AXPress",
                "fallbackReason":null,"effectDetail":{"property":"action","expected":"AXPress","treeChanged":true,"reason":"element_state_unchanged"},
                "verification":{"state":"unverified","reason":"element_state_unchanged","expected":"AXPress","actualPreview":null}})")},
    };
    expectActions(cases);
}

TEST_F(VerifiedEffectsTest, AnEffectReadBackIsVerified)
{
    const EffectCase cases[] = {
        {"every typed character arrived", [this] { typingReaches(""); }, "typeText",
            [] { return JSONParams{{"text", "+3="}, {"delivery", "foreground"}}; },
            json::parse(R"({"deliveryPath":"synthetic","path":"synthetic","effect":"confirmed","actionName":"typeText",
                "fallbackReason":null,"effectDetail":{"property":"focusedText","expected":"+3=","actualPreview":"Hello+3=","treeChanged":true},
                "verification":{"state":"verified","property":"focusedText","expected":"+3=","actualPreview":"Hello+3="}})")},
        {"a value taken", [] {}, "setValue", [this] { return JSONParams{{"elementIndex", indexOf("Level")}, {"value", "42"}}; },
            json::parse(R"({"deliveryPath":"accessibility","path":"accessibility","effect":"confirmed","actionName":"AXSetValue",
                "fallbackReason":null,"effectDetail":{"property":"value","expected":"42","actualPreview":"42","treeChanged":true},
                "verification":{"state":"verified","property":"value","expected":"42","actualPreview":"42"}})")},
        // The field makes the selection and answers the write with a failure: the selection decides.
        {"a selection made though the write answered a failure", [] {}, "selectText",
            [this] { return JSONParams{{"elementIndex", indexOf("Body")}, {"text", "ell"}}; },
            json::parse(R"({"deliveryPath":"accessibility","path":"accessibility","effect":"confirmed","actionName":"AXSelectedTextRange",
                "fallbackReason":null,"effectDetail":{"property":"selection","expected":"ell","actualPreview":"1:3","treeChanged":true},
                "verification":{"state":"verified","property":"selection","expected":"ell","actualPreview":"1:3"}})")},
        {"a check box ticked",
            [this] {
                const auto bold = accessibility_.element("bold");
                accessibility_.onAction(bold, "AXPress", [this, bold] { accessibility_.setAttribute(bold, "AXValue", true); });
            },
            "performSecondaryAction", [this] { return JSONParams{{"elementIndex", indexOf("Bold")}, {"action", "AXPress"}}; },
            json::parse(R"({"deliveryPath":"accessibility","path":"accessibility","effect":"confirmed","actionName":"AXPress",
                "fallbackReason":null,"effectDetail":{"property":"action","expected":"AXPress","treeChanged":true},
                "verification":{"state":"verified","property":"action","expected":"AXPress","actualPreview":null}})")},
        // A plain button implies no more than a change of its window, which is read back.
        {"a press that changed the window",
            [this] { accessibility_.onAction(accessibility_.element("clear"), "AXPress", [this] { setStatus("cleared"); }); }, "click",
            [this] { return JSONParams{{"elementIndex", indexOf("Clear")}}; },
            json::parse(R"({"deliveryPath":"accessibility","path":"accessibility","effect":"confirmed","actionName":"AXPress",
                "fallbackReason":null,"effectDetail":{"property":"action","expected":"AXPress","treeChanged":true},
                "verification":{"state":"verified","property":"action","expected":"AXPress","actualPreview":null}})")},
    };
    expectActions(cases);
}

TEST_F(VerifiedEffectsTest, AChangeBeforeTheActionDoesNotConfirmIt)
{
    // The client saw "ready"; the status changed before the press; the press changed nothing.
    (void)provider_.handle("getAppState", {{"app", "Notes"}, {"noScreenshot", true}});
    setStatus("busy");
    const auto answer
        = provider_.handle("click", {{"app", "Notes"}, {"noScreenshot", true}, {"x", 300.0}, {"y", 280.0}, {"delivery", "background"}});
    EXPECT_EQ(answer["effect"], "unverifiable") << answer["action"].dump();
}

} // namespace
} // namespace orvane
