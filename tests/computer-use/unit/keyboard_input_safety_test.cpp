#include "core/actions/keyboard_input_safety.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using KeyboardInputSafety::FocusFailure;

TEST(KeyboardInputSafetyTest, FocusFailureDependsOnFocusAndOnWhetherARestoreWasRequested)
{
    struct Case {
        bool focused;
        bool restoreRequested;
        std::optional<FocusFailure> failure;
    };
    const Case cases[] = {
        {true, false, std::nullopt},
        {true, true, std::nullopt},
        {false, false, FocusFailure::targetNotFocused},
        {false, true, FocusFailure::targetNotFocusedAfterRestore},
    };
    for (const auto& test : cases)
        EXPECT_EQ(KeyboardInputSafety::syntheticInputFocusFailure(test.focused, test.restoreRequested), test.failure)
            << test.focused << test.restoreRequested;
}

TEST(KeyboardInputSafetyTest, MessagesNameTheApplicationAndWhatWasTried)
{
    EXPECT_EQ(KeyboardInputSafety::message(FocusFailure::targetNotFocusedAfterRestore, "Notes"),
        "keyboard input requires the target Notes window to be focused; --restore-window was requested but the target is still "
        "not focused; bring it forward manually or check Accessibility permissions");
    EXPECT_EQ(KeyboardInputSafety::message(FocusFailure::targetNotFocused, "Notes"),
        "keyboard input requires the target Notes window to be focused; the window could not be brought forward on this desktop; "
        "bring it forward manually, run get-app-state again, and retry");
    EXPECT_EQ(KeyboardInputSafety::message(FocusFailure::targetNotFocusedAfterActivation, "Notes"),
        "keyboard input requires the target Notes window to be focused; it was brought forward but is still not focused; bring it "
        "forward manually, run get-app-state again, and retry");
}

TEST(KeyboardInputSafetyTest, AFocusedDialogIsNamedByNumberAndTitleWhenItHasOne)
{
    EXPECT_EQ(KeyboardInputSafety::otherWindowFocusedMessage("Notes", 4194334, std::string("Save As")),
        "keyboard input requires the target Notes window to be focused; another Notes window 4194334 \"Save As\" (a dialog) has the "
        "keyboard focus; run get-app-state with that window's id and send the keys there, or close it, then retry");
    for (const auto& untitled : {std::optional<std::string>(), std::optional<std::string>("")})
        EXPECT_EQ(KeyboardInputSafety::otherWindowFocusedMessage("Notes", 12, untitled),
            "keyboard input requires the target Notes window to be focused; another Notes window 12 (a dialog) has the keyboard focus; "
            "run get-app-state with that window's id and send the keys there, or close it, then retry");
}

} // namespace
} // namespace orvane
