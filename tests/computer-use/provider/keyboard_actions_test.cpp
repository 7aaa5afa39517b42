#include "core/actions/keyboard_actions.hpp"
#include "core/actions/text_input.hpp"
#include "core/support/utf16_text.hpp"
#include "text_editor_fixture.hpp"

namespace orvane::testing {
namespace {

class KeyboardActionsTest : public TextEditorTest {
protected:
    // How the scripted application takes the keys that reach it.
    enum class Keys {
        taken,       // each character lands at the caret, which moves after it
        losePlus,    // as taken, but "+" never arrives (a keymap the application misreads)
        ignored,     // nothing happens
        rewritten,   // the field shows a result instead of what was typed (a calculator)
        elsewhere,   // the window's title changes and the field stays as it was
        takenSlowly, // as taken, one character every keyArrivalMs after the keys were sent
    };
    static constexpr int keyArrivalMs = 30;

    // The scripted field reacts to key-down events as `keys` says. Typed text comes as Unicode
    // strings; the key "a" of a key press as its virtual key 0.
    void fieldTakes(Keys keys)
    {
        events_.setReaction([this, keys](const PostedEvent& posted) {
            if (!posted.event.keyDown || keys == Keys::ignored)
                return;
            // The tests type ASCII only.
            std::string text(posted.event.unicodeString.begin(), posted.event.unicodeString.end());
            if (text.empty())
                text = posted.event.virtualKey == 0 && posted.event.flags == 0 ? "a" : "";
            if (keys == Keys::elsewhere) {
                accessibility_.setAttribute(element("window"), "AXTitle", "Notes (saving)");
                return;
            }
            if (keys == Keys::rewritten) {
                accessibility_.setAttribute(element("field"), "AXValue", "3");
                return;
            }
            if (text.empty() || (keys == Keys::losePlus && text == "+"))
                return;
            if (keys == Keys::takenSlowly) {
                pending_.push_back(text);
                return;
            }
            insertAtCaret(text);
        });
        if (keys == Keys::takenSlowly) {
            // The characters show when the field is read once their time has come.
            arrivalStart_ = clock_.elapsed();
            accessibility_.onRead(element("field"), "AXValue", [this] {
                const auto due = static_cast<std::size_t>((clock_.elapsed() - arrivalStart_).count() / keyArrivalMs);
                while (arrived_ < pending_.size() && arrived_ < due)
                    insertAtCaret(pending_[arrived_++]);
            });
        }
    }

    // The field as the fixture starts it: "Hello", caret at the end, in the window "Notes".
    void resetEditor()
    {
        accessibility_.setAttribute(element("field"), "AXValue", "Hello");
        accessibility_.setAttribute(element("field"), "AXSelectedTextRange", AccessibilityRange{5, 0});
        accessibility_.setAttribute(element("window"), "AXTitle", "Notes");
        pending_.clear();
        arrived_ = 0;
    }

    void insertAtCaret(const std::string& text)
    {
        const auto field = element("field");
        const auto value = std::get<std::string>(*attribute("field", "AXValue"));
        const auto caret = static_cast<std::size_t>(std::get<AccessibilityRange>(*attribute("field", "AXSelectedTextRange")).location);
        accessibility_.setAttribute(field, "AXValue",
            Utf16Text::slice(value, 0, caret) + text + Utf16Text::slice(value, caret, Utf16Text::length(value)));
        accessibility_.setAttribute(field, "AXSelectedTextRange",
            AccessibilityRange{static_cast<std::int64_t>(caret + Utf16Text::length(text)), 0});
    }

    void focusAnotherApplication() { accessibility_.setFocusedApplication(otherPid); }

    std::vector<std::optional<std::int32_t>> postedTargets() const
    {
        std::vector<std::optional<std::int32_t>> targets;
        for (const auto& posted : events_.posted())
            targets.push_back(posted.pid);
        return targets;
    }

    std::vector<std::string> pending_;
    std::size_t arrived_ = 0;
    std::chrono::milliseconds arrivalStart_{0};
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
        {"\xf0\x9f\x98\x80"
         "ab",
            AccessibilityRange{2, 1}, "\xc3\xa9",
            "\xf0\x9f\x98\x80\xc3\xa9"
            "b",
            3},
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

TEST_F(KeyboardActionsTest, BackgroundTypingIsConfirmedOnlyByTheTextReadBack)
{
    snapshot_.focusedElementId.reset(); // no accessibility attempt
    struct Case {
        const char* name;
        Keys keys;
        std::string answer;
    };
    const Case cases[] = {
        {"ignored", Keys::ignored,
            R"({"actionName":null,"deliveryPath":"background_native","effect":"unverifiable",)"
            R"("effectDetail":{"reason":"background_keyboard_unverified","treeChanged":false},)"
            R"("escalation":{"reason":"macos_background_keyboard_unverified","recommended":"foreground"},)"
            R"("fallbackReason":null,"path":"background_native",)"
            R"("verification":{"actualPreview":null,"expected":null,"reason":"background_keyboard_unverified","state":"unverified"}})"},
        {"taken", Keys::taken,
            R"({"actionName":null,"deliveryPath":"background_native","effect":"confirmed",)"
            R"("effectDetail":{"actualPreview":"Hello+3=","expected":"+3=","property":"focusedText","treeChanged":true},)"
            R"("fallbackReason":null,"path":"background_native",)"
            R"("verification":{"actualPreview":"Hello+3=","expected":"+3=","property":"focusedText","state":"verified"}})"},
        // Delivered, since the field changed, so no escalation; but not what was typed.
        {"plus lost", Keys::losePlus,
            R"({"actionName":null,"deliveryPath":"background_native","effect":"unverifiable",)"
            R"("effectDetail":{"actualPreview":"Hello3=","expected":"+3=","property":"focusedText",)"
            R"("reason":"focused_text_not_read_back","treeChanged":true},"fallbackReason":null,"path":"background_native",)"
            R"("verification":{"actualPreview":"Hello3=","expected":"+3=","reason":"focused_text_not_read_back","state":"unverified"}})"},
    };
    for (const auto& testCase : cases) {
        resetEditor();
        fieldTakes(testCase.keys);
        events_.clearPosted();
        EXPECT_EQ(run(KeyboardActions::typeText, {{"text", "+3="}, {"delivery", "background"}}), testCase.answer) << testCase.name;
        EXPECT_EQ(postedTargets(), (std::vector<std::optional<std::int32_t>>(6, editorPid))) << testCase.name;
    }
    // Ignored keys are watched for 60 ms, every 20 ms, on the injected clock; nothing longer.
    fieldTakes(Keys::ignored);
    const auto sleepsBefore = clock_.sleeps().size();
    (void)run(KeyboardActions::typeText, {{"text", "ok"}, {"delivery", "background"}});
    EXPECT_EQ(clock_.sleeps().size() - sleepsBefore, 3u);
}

TEST_F(KeyboardActionsTest, ForegroundTypingIsConfirmedOnlyWhenTheWholeTextIsReadBackInTheFocusedField)
{
    struct Case {
        const char* name;
        Keys keys;
        std::string text;
        std::string effect;
        nlohmann::json detail;
    };
    const std::string longText = "file:///tmp/orvane/typed/long/path/"; // 35 characters
    const Case cases[] = {
        {"taken", Keys::taken, "+3=", "confirmed",
            {{"property", "focusedText"}, {"expected", "+3="}, {"actualPreview", "Hello+3="}, {"treeChanged", true}}},
        {"plus lost", Keys::losePlus, "+3=", "unverifiable",
            {{"property", "focusedText"}, {"expected", "+3="}, {"actualPreview", "Hello3="}, {"treeChanged", true},
                {"reason", "focused_text_not_read_back"}}},
        {"shown as a result", Keys::rewritten, "+3=", "unverifiable",
            {{"property", "focusedText"}, {"expected", "+3="}, {"actualPreview", "3"}, {"treeChanged", true},
                {"reason", "focused_text_not_read_back"}}},
        {"window changed, text did not", Keys::elsewhere, "+3=", "unverifiable",
            {{"property", "focusedText"}, {"expected", "+3="}, {"actualPreview", "Hello"}, {"treeChanged", true},
                {"reason", "focused_text_not_read_back"}}},
        {"ignored", Keys::ignored, "+3=", "unverifiable",
            {{"property", "focusedText"}, {"expected", "+3="}, {"actualPreview", "Hello"}, {"treeChanged", false},
                {"reason", "synthetic_input"}}},
        // The answer waits for keys that are still arriving, and reads all of them.
        {"taken slowly", Keys::takenSlowly, longText, "confirmed",
            {{"property", "focusedText"}, {"expected", longText}, {"actualPreview", "Hello" + longText}, {"treeChanged", true}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        resetEditor();
        fieldTakes(testCase.keys);
        const auto action = nlohmann::json::parse(run(KeyboardActions::typeText, {{"text", testCase.text}, {"delivery", "foreground"}}));
        EXPECT_EQ(action["effect"], testCase.effect);
        EXPECT_EQ(action["deliveryPath"], "synthetic");
        EXPECT_EQ(action["actionName"], "typeText");
        EXPECT_EQ(action["effectDetail"], testCase.detail);
        EXPECT_FALSE(action.contains("escalation"));
        EXPECT_EQ(action["verification"]["state"], testCase.effect == "confirmed" ? "verified" : "unverified");
    }
}

TEST_F(KeyboardActionsTest, WithoutAFocusTheWindowsSettableTextElementsAreReadBack)
{
    // The backend cannot say which element has the focus; the field is settable and has a value.
    accessibility_.removeAttribute(app_, "AXFocusedUIElement");
    auto& field = *std::const_pointer_cast<ElementRecord>(snapshot_.elements[fieldIndex]);
    field.value = "Hello";
    field.traits = {"settable"};
    fieldTakes(Keys::taken);
    auto answer = nlohmann::json::parse(run(KeyboardActions::typeText, {{"text", "+3="}, {"delivery", "foreground"}}));
    EXPECT_EQ(answer["effect"], "confirmed");
    EXPECT_EQ(answer["effectDetail"]["actualPreview"], "Hello+3=");

    // An element without the settable trait is not watched.
    resetEditor();
    field.traits.clear();
    answer = nlohmann::json::parse(run(KeyboardActions::typeText, {{"text", "+3="}, {"delivery", "foreground"}}));
    EXPECT_EQ(answer["effect"], "unverifiable");
    EXPECT_FALSE(answer["effectDetail"].contains("actualPreview"));
}

TEST_F(KeyboardActionsTest, TextThatNeverShowsIsWaitedForWithinABoundThatGrowsWithItsLength)
{
    EXPECT_EQ(KeyboardActions::typedTextReadBackTimeoutMs(1), 520);
    EXPECT_EQ(KeyboardActions::typedTextReadBackTimeoutMs(35), 1200);
    EXPECT_EQ(KeyboardActions::typedTextReadBackTimeoutMs(100000), KeyboardActions::typedTextReadBackMaxMs);

    fieldTakes(Keys::losePlus);
    const auto before = clock_.elapsed();
    (void)run(KeyboardActions::typeText, {{"text", "+3="}, {"delivery", "foreground"}});
    EXPECT_EQ(clock_.elapsed() - before, std::chrono::milliseconds(KeyboardActions::typedTextReadBackTimeoutMs(3)));

    // Text that shows at once is not waited for.
    fieldTakes(Keys::taken);
    const auto start = clock_.elapsed();
    (void)run(KeyboardActions::typeText, {{"text", "ok"}, {"delivery", "foreground"}});
    EXPECT_EQ(clock_.elapsed(), start);
}

TEST_F(KeyboardActionsTest, AKeyIsConfirmedOnlyByTheCharacterItTypesNeverByAStateChange)
{
    struct Case {
        const char* name;
        std::string key;
        std::string delivery;
        Keys keys;
        std::string answer;
    };
    const Case cases[] = {
        // A Return that closed a dialog without saving: something changed, nothing proves the key did its job.
        {"return changes the window", "Return", "foreground", Keys::elsewhere,
            R"({"actionName":"pressKey","deliveryPath":"synthetic","effect":"unverifiable",)"
            R"("effectDetail":{"expected":"Return","property":"key","reason":"key_effect_unchecked","treeChanged":true},)"
            R"("fallbackReason":null,"path":"synthetic",)"
            R"("verification":{"actualPreview":null,"expected":"Return","reason":"key_effect_unchecked","state":"unverified"}})"},
        {"shortcut in the background", "cmd+s", "background", Keys::elsewhere,
            R"({"actionName":null,"deliveryPath":"background_native","effect":"unverifiable",)"
            R"("effectDetail":{"expected":"cmd+s","property":"key","reason":"key_effect_unchecked","treeChanged":true},)"
            R"("fallbackReason":null,"path":"background_native",)"
            R"("verification":{"actualPreview":null,"expected":"cmd+s","reason":"key_effect_unchecked","state":"unverified"}})"},
        {"letter read back", "a", "foreground", Keys::taken,
            R"({"actionName":"pressKey","deliveryPath":"synthetic","effect":"confirmed",)"
            R"("effectDetail":{"actualPreview":"Helloa","expected":"a","property":"key","treeChanged":true},)"
            R"("fallbackReason":null,"path":"synthetic",)"
            R"("verification":{"actualPreview":"Helloa","expected":"a","property":"key","state":"verified"}})"},
        {"letter not read back", "a", "foreground", Keys::elsewhere,
            R"({"actionName":"pressKey","deliveryPath":"synthetic","effect":"unverifiable",)"
            R"("effectDetail":{"actualPreview":"Hello","expected":"a","property":"key","reason":"focused_text_not_read_back","treeChanged":true},)"
            R"("fallbackReason":null,"path":"synthetic",)"
            R"("verification":{"actualPreview":"Hello","expected":"a","reason":"focused_text_not_read_back","state":"unverified"}})"},
    };
    for (const auto& testCase : cases) {
        resetEditor();
        fieldTakes(testCase.keys);
        EXPECT_EQ(run(KeyboardActions::pressKey, {{"key", testCase.key}, {"delivery", testCase.delivery}}), testCase.answer) << testCase.name;
    }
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
    // The foreground effect of a key is watched for 40 ms.
    EXPECT_EQ(clock_.sleeps(), (std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(20))));

    // Foreground delivery skips the accessibility attempt even with a focused text field.
    events_.clearPosted();
    fieldTakes(Keys::taken);
    const auto answer = run(KeyboardActions::typeText, {{"text", "ok"}, {"delivery", "foreground"}});
    EXPECT_NE(answer.find(R"("deliveryPath":"synthetic","effect":"confirmed")"), std::string::npos) << answer;
    EXPECT_EQ(postedTargets(), (std::vector<std::optional<std::int32_t>>(4, std::nullopt)));
    EXPECT_EQ(attribute("field", "AXValue"), AccessibilityValue(std::string("Hellook")));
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

// Once the window it brought forward is ready, recovery pauses 50 ms more for it to become the
// one input reaches, unless readiness was judged by the window server's own keyboard focus:
// then the keys already reach it, and they are posted without the pause.
TEST_F(KeyboardActionsTest, ForegroundDeliveryPausesAfterRecoveryOnlyWhereTheServerCannotTellTheFocus)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        bool serverTellsFocus;
        std::vector<std::chrono::milliseconds> sleeps;
    };
    // After the keys, the effect wait probes at 0, 20 and 40 ms.
    const Case cases[] = {
        {"the server tells the focus", true, {20ms, 20ms}},
        {"the server cannot tell", false, {50ms, 20ms, 20ms}},
    };
    windows_.onActivation([this](std::int32_t pid) { accessibility_.setFocusedApplication(pid); });
    for (const auto& test : cases) {
        focusAnotherApplication();
        windows_.setKeyboardFocus(test.serverTellsFocus ? std::optional(KeyboardFocusWindow{editorWindowId + 1, std::nullopt})
                                                        : std::nullopt);
        events_.clearPosted();
        const auto slept = clock_.sleeps().size();
        const auto answer = run(KeyboardActions::pressKey, {{"key", "return"}, {"delivery", "foreground"}});
        EXPECT_NE(answer.find(R"("deliveryPath":"synthetic")"), std::string::npos) << test.name << answer;
        EXPECT_EQ(postedTargets(), (std::vector<std::optional<std::int32_t>>(2, std::nullopt))) << test.name;
        const auto all = clock_.sleeps();
        EXPECT_EQ(std::vector(all.begin() + static_cast<std::ptrdiff_t>(slept), all.end()), test.sleeps) << test.name;
    }
}

TEST_F(KeyboardActionsTest, ForegroundDeliveryRefusesAWindowThatStaysInTheBackground)
{
    // The refusal names --restore-window only when the request asked for it.
    struct Case {
        JSONParams extra;
        std::string error;
    };
    const Case cases[] = {
        {{},
            "window_not_focused: keyboard input requires the target Editor window to be focused; it was brought forward but is "
            "still not focused; bring it forward manually, run get-app-state again, and retry"},
        {{{"restoreWindow", true}},
            "window_not_focused: keyboard input requires the target Editor window to be focused; "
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
    EXPECT_EQ(run(KeyboardActions::pressKey, {{"key", "shift"}, {"delivery", "foreground"}}), "invalid_argument: unsupported key 'shift'");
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
    accessibility_.onSetAttribute(field, "AXSelectedTextRange", [this, field] {
        accessibility_.setAttribute(field, "AXSelectedTextRange", AccessibilityRange{5, 0});
    });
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

TEST_F(KeyboardActionsTest, ForegroundPasteIsReportedOnTheClipboardPathAndConfirmedByTheTextReadBack)
{
    EXPECT_EQ(run(KeyboardActions::pasteText, {{"text", "pasted"}, {"delivery", "foreground"}}),
        R"({"actionName":"paste","deliveryPath":"clipboard","effect":"unverifiable",)"
        R"("effectDetail":{"actualPreview":"Hello","expected":"pasted","property":"focusedText","reason":"clipboard_paste","treeChanged":false},)"
        R"("fallbackReason":null,"path":"clipboard",)"
        R"("verification":{"actualPreview":"Hello","expected":"pasted","reason":"clipboard_paste","state":"unverified"}})");
    EXPECT_EQ(postedTargets(), (std::vector<std::optional<std::int32_t>>(4, std::nullopt)));

    // The application pastes on command-v.
    events_.setReaction([this](const PostedEvent& posted) {
        if (posted.event.keyDown && posted.event.virtualKey == 9 && posted.event.flags != 0)
            insertAtCaret("pasted");
    });
    EXPECT_EQ(run(KeyboardActions::pasteText, {{"text", "pasted"}, {"delivery", "foreground"}}),
        R"({"actionName":"paste","deliveryPath":"clipboard","effect":"confirmed",)"
        R"("effectDetail":{"actualPreview":"Hellopasted","expected":"pasted","property":"focusedText","treeChanged":true},)"
        R"("fallbackReason":null,"path":"clipboard",)"
        R"("verification":{"actualPreview":"Hellopasted","expected":"pasted","property":"focusedText","state":"verified"}})");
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
