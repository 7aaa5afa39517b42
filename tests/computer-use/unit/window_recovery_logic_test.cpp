// The settling loop, the missing-window diagnosis and its messages, display coordinate spaces
// and the window parameter readers.

#include "core/windows/display_coordinate_space.hpp"
#include "core/windows/missing_window_diagnosis.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/windows/window_focus_settling.hpp"
#include "core/windows/window_parameters.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct SettleRun {
    WindowFocusSettling::Outcome outcome;
    int activations = 0;
    int reassertions = 0;
    double slept = 0;
};

// readyAfterChecks: the isReady answer turns true on that check (1-based); 0 never.
SettleRun runSettle(double timeout, double poll, double reassert, int readyAfterChecks)
{
    SettleRun run;
    int checks = 0;
    run.outcome = WindowFocusSettling::settle(
        timeout, poll, reassert, [&] { return ++checks == readyAfterChecks || (readyAfterChecks > 0 && checks > readyAfterChecks); },
        [&] { ++run.activations; }, [&] { ++run.reassertions; },
        [&](double seconds) {
        run.slept += seconds;
        return seconds;
        });
    return run;
}

// A wait that ends early (an announcement woke it) counts only the time it took: the budget is
// the time really waited, so early wakes give more checks, never a shorter wait.
TEST(WindowFocusSettlingTest, WaitsThatEndEarlyCountOnlyTheTimeTheyTook)
{
    using namespace WindowFocusSettling;
    struct Case {
        const char* name;
        // Each wait ends after at most this many seconds; an answer beyond the step counts as the step.
        double longestWait;
        double answered;
        Outcome outcome;
    };
    const Case cases[] = {
        {"every wait its whole step", 1.0, 0, TimedOut{4, 1}},
        {"woken halfway through every step", 0.0625, 0, TimedOut{8, 1}},
        {"answering more than the step", 1.0, 3.0, TimedOut{4, 1}},
    };
    for (const auto& test : cases) {
        double slept = 0;
        const auto outcome = settle(
            // Steps that add up exactly in binary floating point.
            0.5, 0.125, 0.25, [] { return false; }, [] {}, [] {},
            [&](double seconds) {
            const double waited = std::min(seconds, test.longestWait);
            slept += waited;
            return test.answered > 0 ? test.answered : waited;
            });
        EXPECT_EQ(outcome, test.outcome) << test.name;
        EXPECT_EQ(slept, 0.5) << test.name;
    }
}

TEST(WindowFocusSettlingTest, OutcomesFollowTheReadinessChecks)
{
    using namespace WindowFocusSettling;
    struct Case {
        double timeout;
        double poll;
        double reassert;
        int readyAfterChecks;
        Outcome outcome;
        int activations;
        int reassertions;
    };
    const std::vector<Case> cases = {
        {2.0, 0.05, 0.35, 1, AlreadyReady{}, 0, 0},
        {2.0, 0.05, 0.35, 2, Ready{0, 0}, 1, 0},
        // A zero timeout activates once, checks once and gives up.
        {0, 0.05, 0.35, 0, TimedOut{0, 0}, 1, 0},
        // Ready on the third poll: checks are before activation, after it, then one per poll.
        {2.0, 0.05, 0.35, 5, Ready{3, 0}, 1, 0},
        // Seven polls of 0.05 reach the reassert interval of 0.35; the check after it succeeds.
        {2.0, 0.05, 0.35, 10, Ready{7, 1}, 1, 1},
        // 2 s of 0.05 s polls, reasserting every 7 polls: 40 polls, 5 reassertions.
        {2.0, 0.05, 0.35, 0, TimedOut{40, 5}, 1, 5},
        // A reassert interval below the poll interval reasserts after every poll.
        {0.2, 0.1, 0.01, 0, TimedOut{2, 1}, 1, 1},
    };
    for (const auto& test : cases) {
        const auto run = runSettle(test.timeout, test.poll, test.reassert, test.readyAfterChecks);
        EXPECT_EQ(run.outcome, test.outcome) << test.timeout << " " << test.readyAfterChecks;
        EXPECT_EQ(run.activations, test.activations);
        EXPECT_EQ(run.reassertions, test.reassertions);
    }
}

TEST(WindowFocusSettlingTest, NeverSleepsPastTheTimeout)
{
    const auto run = runSettle(0.12, 0.05, 0.35, 0);
    EXPECT_EQ(run.outcome, (WindowFocusSettling::Outcome{WindowFocusSettling::TimedOut{3, 0}}));
    EXPECT_NEAR(run.slept, 0.12, 1e-9);
}

WindowCandidate window(std::int64_t layer, bool onScreen)
{
    WindowCandidate candidate;
    candidate.windowId = 1;
    candidate.layer = layer;
    candidate.isOnScreen = onScreen;
    return candidate;
}

TEST(MissingWindowDiagnosisTest, ClassifiesInOrder)
{
    struct Case {
        std::vector<WindowCandidate> candidates;
        bool locked;
        bool readable;
        MissingWindowDiagnosis diagnosis;
    };
    const std::vector<Case> cases = {
        {{}, true, true, MissingWindowDiagnosis::noWindow},
        {{window(3, true)}, true, false, MissingWindowDiagnosis::noWindow},
        {{window(0, true)}, true, false, MissingWindowDiagnosis::screenLocked},
        {{window(0, false)}, false, false, MissingWindowDiagnosis::accessibilityBlocked},
        {{window(0, false), window(0, true)}, false, true, MissingWindowDiagnosis::accessibilityBlocked},
        {{window(0, false), window(3, true)}, false, true, MissingWindowDiagnosis::staged},
    };
    for (const auto& [candidates, locked, readable, diagnosis] : cases)
        EXPECT_EQ(MissingWindowDiagnoses::classify(candidates, locked, readable), diagnosis);
}

TEST(MissingWindowDiagnosisTest, ErrorsSayWhatToDoNext)
{
    struct Case {
        MissingWindowDiagnosis diagnosis;
        bool recovery;
        std::string code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {MissingWindowDiagnosis::noWindow, false, "window_not_found",
            "app 'Notes' has no accessibility window; make sure the app has a visible window, then retry with --restore-window."},
        {MissingWindowDiagnosis::screenLocked, false, "screen_locked",
            "macOS screen is currently locked. Please unlock the screen to allow accessibility control of 'Notes'."},
        {MissingWindowDiagnosis::staged, false, "window_not_found",
            "app 'Notes' has no window on the current Space or Stage Manager stage; retry with --restore-window (activate) to bring it "
            "forward, or click its window once."},
        {MissingWindowDiagnosis::staged, true, "window_not_found",
            "app 'Notes' has no window on the current Space or Stage Manager stage; it could not be brought forward; click its window "
            "(or its Stage Manager thumbnail) once, then retry."},
        {MissingWindowDiagnosis::accessibilityBlocked, false, "permission_denied",
            "app 'Notes' has visible windows but no accessibility window (AX reads stayed blocked for 1500ms after retries). macOS "
            "Accessibility may need Orvane Computer Use toggled off and on again in System Settings."},
    };
    for (const auto& [diagnosis, recovery, code, message] : cases) {
        const auto error = MissingWindowDiagnoses::errorFor(diagnosis, "Notes", recovery, 1500);
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.message(), message);
    }
}

TEST(DisplayCoordinateSpaceTest, ConvertsAndPicksScreens)
{
    using namespace DisplayCoordinateSpace;
    EXPECT_EQ(appKitFrameToCGBounds(Rect{{10, 100}, {200, 300}}, 900), (Rect{{10, 500}, {200, 300}}));
    const auto screens = screenDescriptors({
        {Rect{{0, 0}, {1000, 800}}, 2, true},
        {Rect{{1000, 0}, {1000, 800}}, 1, false},
    });
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[1], (ScreenDescriptor{1, Rect{{1000, 0}, {1000, 800}}, 1, false}));
    struct Case {
        Rect window;
        std::optional<int> index;
        double scale;
    };
    const std::vector<Case> cases = {
        {Rect{{100, 100}, {100, 50}}, 0, 2},
        {Rect{{900, 0}, {300, 100}}, 1, 1},
        // Equal overlap: the earlier screen.
        {Rect{{900, 0}, {200, 100}}, 0, 2},
        // Off every screen: the fallback.
        {Rect{{5000, 0}, {200, 100}}, std::nullopt, 3},
    };
    for (const auto& [windowBounds, index, scale] : cases) {
        EXPECT_EQ(screenIndex(windowBounds, screens), index);
        EXPECT_EQ(backingScaleFactor(windowBounds, screens, 3.0), scale);
    }
    EXPECT_EQ(backingScaleFactor(Rect{{5000, 0}, {1, 1}}, screens, std::nullopt), 2);
    EXPECT_EQ(backingScaleFactor(Rect{{5000, 0}, {1, 1}}, {}, std::nullopt), 2);
    EXPECT_EQ(primaryHeight({}), 900);
    EXPECT_EQ(primaryHeight({{Rect{{0, 0}, {10, 700}}, 1, false}, {Rect{{0, 0}, {10, 600}}, 1, true}}), 600);
    EXPECT_EQ(primaryHeight({{Rect{{0, 0}, {10, 700}}, 1, false}}), 700);
}

TEST(WindowParametersTest, ReadWindowIdAndIndex)
{
    struct Case {
        JSONParams params;
        std::optional<std::uint32_t> windowId;
        std::optional<std::string> idError;
        std::optional<std::int64_t> windowIndex;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt, std::nullopt, std::nullopt},
        {{{"windowId", 0}, {"windowIndex", 0}}, 0u, std::nullopt, 0},
        {{{"windowId", 12.9}, {"windowIndex", 2.5}}, 12u, std::nullopt, 2},
        {{{"windowId", 4294967295.0}}, 4294967295u, std::nullopt, std::nullopt},
        {{{"windowId", 4294967296.0}}, std::nullopt, "windowId is out of range", std::nullopt},
        {{{"windowId", -1}}, std::nullopt, "windowId is out of range", std::nullopt},
        {{{"windowId", "12"}}, std::nullopt, "windowId is out of range", std::nullopt},
        {{{"windowId", nullptr}}, std::nullopt, "windowId is out of range", std::nullopt},
    };
    for (const auto& test : cases) {
        try {
            EXPECT_EQ(WindowParameters::requestedWindowId(test.params), test.windowId);
            EXPECT_FALSE(test.idError);
        } catch (const ProviderError& error) {
            EXPECT_EQ(error.code(), "invalid_argument");
            EXPECT_EQ(error.message(), test.idError.value_or("no error"));
        }
        if (!test.idError) {
            EXPECT_EQ(WindowParameters::requestedWindowIndex(test.params), test.windowIndex);
        }
    }
    for (const auto& bad : {JSONValue(-0.5), JSONValue("1"), JSONValue(1e300)}) {
        try {
            (void)WindowParameters::requestedWindowIndex({{"windowIndex", bad}});
            ADD_FAILURE() << "accepted";
        } catch (const ProviderError& error) {
            EXPECT_EQ(error.message(), "windowIndex is out of range");
        }
    }
}

} // namespace
} // namespace orvane
