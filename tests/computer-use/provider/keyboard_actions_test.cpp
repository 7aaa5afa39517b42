#include "core/keyboard_actions.hpp"
#include "core/text_input.hpp"
#include "text_editor_fixture.hpp"

namespace orvane::testing {
namespace {

class KeyboardActionsTest : public TextEditorTest {
protected:
    // Typed characters land in the field, as a focused text field would take them.
    void typeIntoFieldOnKeyDown()
    {
        events_.setReaction([this](const PostedEvent& posted) {
            if (!posted.event.keyDown || posted.event.unicodeString.empty())
                return;
            auto value = std::get<std::string>(*attribute("field", "AXValue"));
            accessibility_.setAttribute(element("field"), "AXValue", value + "*");
        });
    }

    void focusAnotherApplication() { accessibility_.setFocusedApplication(otherPid); }

    std::vector<std::optional<std::int32_t>> postedTargets() const
    {
        std::vector<std::optional<std::int32_t>> targets;
        for (const auto& posted : events_.posted())
            targets.push_back(posted.pid);
        return targets;
    }
};

TEST_F(KeyboardActionsTest, TypeTextReplacesTheFocusedFieldsSelectionThroughAccessibility)
{
    EXPECT_EQ(run(KeyboardActions::typeText, {{"text", " world"}}),
        R"({"actionName":"AXReplaceSelection","deliveryPath":"accessibility","effect":"confirmed",)"
        R"("effectDetail":{"actualPreview":"Hello world","expected":" world","property":"focusedText","treeChanged":true},)"
        R"("fallbackReason":null,"path":"accessibility",)"
        R"("verification":{"actualPreview":"Hello world","expected":" world","property":"focusedText","state":"verified"}})");
    EXPECT_EQ(attribute("field", "AXValue"), AccessibilityValue(std::string("Hello world")));
    EXPECT_EQ(attribute("field", "AXSelectedTextRange"), AccessibilityValue(AccessibilityRange{11, 0}));
    EXPECT_TRUE(events_.posted().empty());
    // The pre-action observation never admits recognised-text targets here.
    EXPECT_EQ(perceptionTargetsAllowed_, std::vector<bool>{false});
}

TEST_F(KeyboardActionsTest, ReplaceSelectionCutsTheValueInUtf16Units)
{
    struct Case {
        std::string value;
        std::optional<AccessibilityRange> selection;
        std::string text;
        std::string newValue;
        std::int64_t caret;
    };
    const Case cases[] = {
        {"Hello", AccessibilityRange{1, 3}, "ipp", "Hippo", 4},
        {"Hello", AccessibilityRange{0, 5}, "", "", 0},
        // Beyond the end: clamped, so the text is appended.
        {"Hello", AccessibilityRange{9, 4}, "!", "Hello!", 6},
        {"Hello", AccessibilityRange{2, 100}, "!", "He!", 3},
        {"Hello", AccessibilityRange{-3, 1}, ">", ">ello", 1},
        // No selection: appended at the end.
        {"Hello", std::nullopt, "!", "Hello!", 6},
        // The emoji counts two units; the selection (2, 1) is the "a".
        {"\xf0\x9f\x98\x80" "ab", AccessibilityRange{2, 1}, "\xc3\xa9", "\xf0\x9f\x98\x80\xc3\xa9" "b", 3},
        {"", std::nullopt, "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", 2},
    };
    const auto field = element("field");
    for (const auto& testCase : cases) {
        accessibility_.setAttribute(field, "AXValue", testCase.value);
        if (testCase.selection)
            accessibility_.setAttribute(field, "AXSelectedTextRange", *testCase.selection);
        else
            accessibility_.removeAttribute(field, "AXSelectedTextRange");
        const auto verification = TextInput::replaceSelection(accessibility_, field, testCase.text);
        ASSERT_TRUE(verification) << testCase.newValue;
        EXPECT_EQ((*verification)["actualPreview"], testCase.newValue);
        EXPECT_EQ(attribute("field", "AXValue"), AccessibilityValue(testCase.newValue));
        EXPECT_EQ(attribute("field", "AXSelectedTextRange"), AccessibilityValue(AccessibilityRange{testCase.caret, 0}));
    }
}

TEST_F(KeyboardActionsTest, AFieldThatReformatsWhatWasWrittenFallsBackToKeyEvents)
{
    const auto field = element("field");
    accessibility_.onSetAttribute(field, "AXValue", [this, field] { accessibility_.setAttribute(field, "AXValue", "HELLO!"); });
    EXPECT_FALSE(TextInput::replaceSelection(accessibility_, field, "!"));

    events_.clearPosted();
    const auto answer = run(KeyboardActions::typeText, {{"text", "!"}, {"delivery", "background"}});
    EXPECT_NE(answer.find(R"("deliveryPath":"background_native")"), std::string::npos) << answer;
    EXPECT_EQ(postedTargets(), (std::vector<std::optional<std::int32_t>>(2, editorPid)));
}

TEST_F(KeyboardActionsTest, BackgroundTypingIsConfirmedByAStateChangeOrReportedUnverifiable)
{
    snapshot_.focusedElementId.reset(); // no accessibility attempt
    EXPECT_EQ(run(KeyboardActions::typeText, {{"text", "ok"}, {"delivery", "background"}}),
        R"({"actionName":null,"deliveryPath":"background_native","effect":"unverifiable",)"
        R"("effectDetail":{"reason":"background_keyboard_unverified","treeChanged":false},)"
        R"("escalation":{"reason":"macos_background_keyboard_unverified","recommended":"foreground"},)"
        R"("fallbackReason":null,"path":"background_native",)"
        R"("verification":{"actualPreview":null,"expected":null,"reason":"background_keyboard_unverified","state":"unverified"}})");
    EXPECT_EQ(postedTargets(), (std::vector<std::optional<std::int32_t>>(4, editorPid)));
    // Polled every 20 ms for 60 ms, on the injected clock.
    EXPECT_EQ(clock_.sleeps(), (std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(20))));

    typeIntoFieldOnKeyDown();
    EXPECT_EQ(run(KeyboardActions::typeText, {{"text", "ok"}, {"delivery", "background"}}),
        R"({"actionName":null,"deliveryPath":"background_native","effect":"confirmed",)"
        R"("effectDetail":{"expected":"ok","property":"focusedText","treeChanged":true},)"
        R"("fallbackReason":null,"path":"background_native",)"
        R"("verification":{"actualPreview":null,"expected":"ok","property":"focusedText","state":"verified"}})");
}

TEST_F(KeyboardActionsTest, AutomaticDeliveryStopsAtAnUnverifiedBackgroundAttempt)
{
    snapshot_.focusedElementId.reset();
    const auto answer = run(KeyboardActions::pressKey, {{"key", "cmd+z"}});
    EXPECT_NE(answer.find(R"("effect":"unverifiable")"), std::string::npos) << answer;
    EXPECT_EQ(postedTargets(), (std::vector<std::optional<std::int32_t>>(4, editorPid)));
}

TEST_F(KeyboardActionsTest, ForegroundDeliveryPostsAtTheGlobalTapOnceTheWindowIsFocused)
{
    EXPECT_EQ(run(KeyboardActions::pressKey, {{"key", "Return"}, {"delivery", "foreground"}}),
        R"({"actionName":"pressKey","deliveryPath":"synthetic","effect":"unverifiable",)"
        R"("effectDetail":{"reason":"synthetic_input","treeChanged":false},"fallbackReason":null,"path":"synthetic",)"
        R"("verification":{"actualPreview":null,"expected":null,"reason":"synthetic_input","state":"unverified"}})");
    EXPECT_EQ(postedTargets(), (std::vector<std::optional<std::int32_t>>(2, std::nullopt)));
    EXPECT_TRUE(windows_.activationLog().empty());
    // The foreground effect is watched for 40 ms.
    EXPECT_EQ(clock_.sleeps(), (std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(20))));

    // Foreground delivery skips the accessibility attempt even with a focused text field.
    events_.clearPosted();
    typeIntoFieldOnKeyDown();
    EXPECT_EQ(run(KeyboardActions::typeText, {{"text", "ok"}, {"delivery", "foreground"}}),
        R"({"actionName":"typeText","deliveryPath":"synthetic","effect":"confirmed",)"
        R"("effectDetail":{"treeChanged":true},"fallbackReason":null,"path":"synthetic",)"
        R"("verification":{"actualPreview":null,"expected":null,"property":"state","state":"verified"}})");
    EXPECT_EQ(attribute("field", "AXValue"), AccessibilityValue(std::string("Hello**")));
}

TEST_F(KeyboardActionsTest, ForegroundDeliveryBringsTheWindowForwardFirst)
{
    focusAnotherApplication();
    windows_.onActivation([this](std::int32_t pid) { accessibility_.setFocusedApplication(pid); });
    const auto answer = run(KeyboardActions::hotkey, {{"key", "cmd+s"}, {"delivery", "foreground"}});
    EXPECT_NE(answer.find(R"("actionName":"hotkey")"), std::string::npos) << answer;
    EXPECT_FALSE(windows_.activationLog().empty());
    EXPECT_EQ(postedTargets(), (std::vector<std::optional<std::int32_t>>(4, std::nullopt)));
}

TEST_F(KeyboardActionsTest, ForegroundDeliveryRefusesAWindowThatStaysInTheBackground)
{
    // The refusal names --restore-window only when the request asked for it.
    struct Case {
        JSONParams extra;
        std::string error;
    };
    const Case cases[] = {
        {{}, "window_not_focused: keyboard input requires the target Editor window to be focused; it was brought forward but is "
             "still not focused; bring it forward manually, run get-app-state again, and retry"},
        {{{"restoreWindow", true}}, "window_not_focused: keyboard input requires the target Editor window to be focused; "
                                    "--restore-window was requested but the target is still not focused; bring it forward "
                                    "manually or check Accessibility permissions"},
    };
    for (const auto& testCase : cases) {
        focusAnotherApplication();
        auto params = testCase.extra;
        params["text"] = "secret";
        params["delivery"] = "foreground";
        const auto started = clock_.elapsed();
        EXPECT_EQ(run(KeyboardActions::typeText, params), testCase.error);
        EXPECT_TRUE(events_.posted().empty());
        EXPECT_FALSE(windows_.activationLog().empty());
        // Recovery waited its 2 s bound on the injected clock.
        EXPECT_GE(clock_.elapsed() - started, std::chrono::seconds(2));
    }
}

// The main window and its dialog belong to one process; the dialog holds the keyboard focus
// while the toolkit still reports the main window as the focused (active) one.
class KeyboardFocusedDialogTest : public KeyboardActionsTest {
protected:
    static constexpr std::uint32_t dialogWindowId = 78;

    void SetUp() override
    {
        KeyboardActionsTest::SetUp();
        windows_.add(ScriptedWindowServer::window(dialogWindowId, editorPid, Rect{{150, 80}, {300, 200}}, "Save As"));
        windows_.setKeyboardFocus(KeyboardFocusWindow{dialogWindowId, editorWindowId});
        windows_.onActivation([this](std::int32_t) { activated_ = true; });
    }

    bool activated_ = false;
};

TEST_F(KeyboardFocusedDialogTest, KeysForTheMainWindowAreRefusedWhileItsDialogHasTheFocus)
{
    const std::string refusal = "window_not_focused: keyboard input requires the target Editor window to be focused; another Editor "
                                "window 78 \"Save As\" (a dialog) has the keyboard focus; run get-app-state with that window's id "
                                "and send the keys there, or close it, then retry";
    const std::pair<Handler, JSONParams> requests[] = {
        {KeyboardActions::hotkey, {{"key", "ctrl+a"}, {"delivery", "foreground"}}},
        {KeyboardActions::typeText, {{"text", "/tmp/report.txt"}, {"delivery", "foreground"}}},
        {KeyboardActions::pressKey, {{"key", "return"}, {"delivery", "foreground"}}},
    };
    // Keys at the global tap would replace the document's text.
    events_.setReaction([this](const PostedEvent&) { accessibility_.setAttribute(element("field"), "AXValue", std::string("replaced")); });
    for (const auto& [handler, extra] : requests) {
        EXPECT_EQ(run(handler, extra), refusal);
        EXPECT_TRUE(events_.posted().empty());
    }
    // Nothing raised the main window over its dialog, and the document kept its text.
    EXPECT_FALSE(activated_);
    EXPECT_TRUE(windows_.activationLog().empty());
    EXPECT_EQ(attribute("field", "AXValue"), AccessibilityValue(std::string("Hello")));
}

TEST_F(KeyboardFocusedDialogTest, KeysForTheDialogGoToTheGlobalTapWithoutBringingAnythingForward)
{
    snapshot_.windowId = dialogWindowId;
    snapshot_.windowTitle = "Save As";
    snapshot_.windowBounds = Rect{{150, 80}, {300, 200}};
    snapshot_.focusedElementId.reset();
    const auto answer = run(KeyboardActions::pressKey, {{"key", "return"}, {"delivery", "foreground"}});
    EXPECT_NE(answer.find(R"("deliveryPath":"synthetic")"), std::string::npos) << answer;
    EXPECT_EQ(postedTargets(), (std::vector<std::optional<std::int32_t>>(2, std::nullopt)));
    EXPECT_TRUE(windows_.activationLog().empty());

    // The dialog closed and the focus went back to the main window: the dialog is no longer focused.
    windows_.setKeyboardFocus(KeyboardFocusWindow{editorWindowId, std::nullopt});
    services_.activation = nullptr;
    EXPECT_EQ(run(KeyboardActions::pressKey, {{"key", "return"}, {"delivery", "foreground"}}),
        "window_not_focused: keyboard input requires the target Editor window to be focused; the window could not be brought "
        "forward on this desktop; bring it forward manually, run get-app-state again, and retry");
}

TEST_F(KeyboardActionsTest, ForegroundDeliveryWithoutWindowActivationRefusesAnUnfocusedWindowUntried)
{
    services_.activation = nullptr;
    focusAnotherApplication();
    EXPECT_EQ(run(KeyboardActions::pressKey, {{"key", "Return"}, {"delivery", "foreground"}}),
        "window_not_focused: keyboard input requires the target Editor window to be focused; the window could not be brought "
        "forward on this desktop; bring it forward manually, run get-app-state again, and retry");
    EXPECT_TRUE(events_.posted().empty());
    EXPECT_TRUE(windows_.activationLog().empty());
    // Nothing was waited for.
    EXPECT_EQ(clock_.elapsed(), std::chrono::seconds(0));

    // A focused window needs no activation.
    accessibility_.setFocusedApplication(editorPid);
    const auto answer = run(KeyboardActions::pressKey, {{"key", "Return"}, {"delivery", "foreground"}});
    EXPECT_NE(answer.find(R"("deliveryPath":"synthetic")"), std::string::npos) << answer;
}

TEST_F(KeyboardActionsTest, BackgroundDeliveryNeverBringsTheWindowForward)
{
    focusAnotherApplication();
    const auto answer = run(KeyboardActions::pressKey, {{"key", "tab"}, {"delivery", "background"}});
    EXPECT_NE(answer.find(R"("deliveryPath":"background_native")"), std::string::npos) << answer;
    EXPECT_TRUE(windows_.activationLog().empty());
}

TEST_F(KeyboardActionsTest, KeysAndTextsAreReadBeforeAnythingIsDelivered)
{
    EXPECT_EQ(run(KeyboardActions::typeText, {}), "invalid_argument: missing text");
    EXPECT_EQ(run(KeyboardActions::pasteText, {{"text", ""}}), "invalid_argument: missing text");
    EXPECT_EQ(run(KeyboardActions::pressKey, {{"key", 5}}), "invalid_argument: missing key");
    EXPECT_EQ(run(KeyboardActions::hotkey, {{"key", ""}}), "invalid_argument: missing key");
    EXPECT_EQ(run(KeyboardActions::pressKey, {{"key", "F5"}}), "invalid_argument: unsupported key 'F5'");
    EXPECT_EQ(run(KeyboardActions::pressKey, {{"key", "shift"}, {"delivery", "foreground"}}),
        "invalid_argument: unsupported key 'shift'");
    EXPECT_EQ(run(KeyboardActions::pressKey, {{"key", "a"}, {"delivery", "sideways"}}).substr(0, 17), "invalid_argument:");
    EXPECT_TRUE(events_.posted().empty());
}

TEST_F(KeyboardActionsTest, CommandASelectsTheFocusedTextThroughAccessibility)
{
    EXPECT_EQ(run(KeyboardActions::hotkey, {{"key", "Cmd-A"}}),
        R"({"actionName":"AXSelectAll","deliveryPath":"accessibility","effect":"confirmed",)"
        R"("effectDetail":{"actualPreview":"Hello","property":"selection","treeChanged":true},"fallbackReason":null,)"
        R"("path":"accessibility","verification":{"actualPreview":"Hello","expected":null,"property":"selection","state":"verified"}})");
    EXPECT_EQ(attribute("field", "AXSelectedTextRange"), AccessibilityValue(AccessibilityRange{0, 5}));
    EXPECT_TRUE(events_.posted().empty());

    // A field that does not keep the selection: the attempt is reported, not confirmed.
    const auto field = element("field");
    accessibility_.onSetAttribute(
        field, "AXSelectedTextRange", [this, field] { accessibility_.setAttribute(field, "AXSelectedTextRange", AccessibilityRange{5, 0}); });
    EXPECT_EQ(run(KeyboardActions::hotkey, {{"key", "meta + a"}}),
        R"({"actionName":"AXSelectAll","deliveryPath":"accessibility","effect":"unverifiable",)"
        R"("effectDetail":{"property":"selection","treeChanged":false},"fallbackReason":null,)"
        R"("path":"accessibility","verification":{"actualPreview":null,"expected":null,"reason":"accessibility","state":"unverified"}})");
}

TEST_F(KeyboardActionsTest, OtherSelectAllSpellingsUseKeyEvents)
{
    // super+a is not the accessibility shortcut; it is pressed as keys.
    auto answer = run(KeyboardActions::hotkey, {{"key", "super+a"}});
    EXPECT_NE(answer.find(R"("deliveryPath":"background_native")"), std::string::npos) << answer;
    EXPECT_EQ(events_.posted().size(), 4u);

    // Without a focused text element, "Cmd-A" reaches the key events, which read "-" as a key.
    events_.clearPosted();
    snapshot_.focusedElementId.reset();
    EXPECT_EQ(run(KeyboardActions::hotkey, {{"key", "Cmd-A"}}), "invalid_argument: unsupported key 'Cmd-A'");
    EXPECT_TRUE(events_.posted().empty());
}

TEST_F(KeyboardActionsTest, PasteTextInsertsIntoTheFocusedFieldWithoutTouchingThePasteboard)
{
    pasteboard_.copyFromElsewhere({{{{ScriptedPasteboard::plainTextType, "mine"}}}});
    const auto changeCount = pasteboard_.changeCount();
    const auto answer = run(KeyboardActions::pasteText, {{"text", "!"}});
    EXPECT_NE(answer.find(R"("actionName":"AXReplaceSelection")"), std::string::npos) << answer;
    EXPECT_EQ(attribute("field", "AXValue"), AccessibilityValue(std::string("Hello!")));
    EXPECT_EQ(pasteboard_.changeCount(), changeCount);
}

TEST_F(KeyboardActionsTest, BackgroundPasteRestoresTheClipboardLater)
{
    snapshot_.focusedElementId.reset();
    pasteboard_.copyFromElsewhere({{{{ScriptedPasteboard::plainTextType, "mine"}}}});
    EXPECT_EQ(run(KeyboardActions::pasteText, {{"text", "pasted"}, {"delivery", "background"}}),
        R"({"actionName":null,"deliveryPath":"background_native","effect":"unverifiable",)"
        R"("effectDetail":{"reason":"clipboard_paste","treeChanged":false},)"
        R"("escalation":{"reason":"macos_background_paste_unverified","recommended":"foreground"},)"
        R"("fallbackReason":null,"path":"background_native",)"
        R"("verification":{"actualPreview":null,"expected":null,"reason":"clipboard_paste","state":"unverified"}})");
    EXPECT_EQ(pasteboard_.string(), "pasted");
    mainLoop_.advance(std::chrono::milliseconds(350));
    EXPECT_EQ(mainLoop_.runPending(), 1);
    EXPECT_EQ(pasteboard_.string(), "mine");
}

TEST_F(KeyboardActionsTest, ForegroundPasteIsReportedOnTheClipboardPath)
{
    EXPECT_EQ(run(KeyboardActions::pasteText, {{"text", "pasted"}, {"delivery", "foreground"}}),
        R"({"actionName":"paste","deliveryPath":"clipboard","effect":"unverifiable",)"
        R"("effectDetail":{"reason":"clipboard_paste","treeChanged":false},"fallbackReason":null,"path":"clipboard",)"
        R"("verification":{"actualPreview":null,"expected":null,"reason":"clipboard_paste","state":"unverified"}})");
    EXPECT_EQ(postedTargets(), (std::vector<std::optional<std::int32_t>>(4, std::nullopt)));
}

TEST_F(KeyboardActionsTest, PasteWithoutAMainLoopFailsBeforeTouchingThePasteboard)
{
    snapshot_.focusedElementId.reset();
    services_.mainLoop = nullptr;
    pasteboard_.copyFromElsewhere({{{{ScriptedPasteboard::plainTextType, "mine"}}}});
    EXPECT_EQ(run(KeyboardActions::pasteText, {{"text", "pasted"}, {"delivery", "background"}}),
        "accessibility_error: the main loop is not available on this build");
    EXPECT_EQ(pasteboard_.string(), "mine");
}

} // namespace
} // namespace orvane::testing
