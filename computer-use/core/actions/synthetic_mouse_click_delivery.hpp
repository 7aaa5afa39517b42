#pragma once
// Foreground clicks: mouse events posted to the global event stream, fenced so that the click
// stops as soon as another window would receive it. Before every press and after every
// release the recipient — the focused topmost window at the point — must still be the
// target; the last release may dismiss what it clicked. Pure sequencing over callbacks, so
// the fence can be tested without a desktop.

#include "platform/geometry.hpp"
#include "platform/event_poster.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::SyntheticMouseClickDelivery {

inline constexpr int maxClickCount = 3;
inline constexpr std::int64_t interEventPauseMicroseconds = 50000;

struct Step {
    enum class Kind { move, buttonDown, buttonUp };
    Kind kind = Kind::move;
    int pressIndex = 0;

    static Step move() { return {Kind::move, 0}; }
    static Step buttonDown(int pressIndex) { return {Kind::buttonDown, pressIndex}; }
    static Step buttonUp(int pressIndex) { return {Kind::buttonUp, pressIndex}; }
    bool operator==(const Step&) const = default;
};

// The press index of a button step; 0 for the move.
int clickState(const Step& step);
// Move, then a down and up per press, at most maxClickCount presses.
std::vector<Step> steps(int clickCount);

struct Recipient {
    std::int32_t ownerPID = 0;
    std::uint32_t windowID = 0;
    bool operator==(const Recipient&) const = default;
};

struct RecipientObservation {
    enum class Kind { focused, dismissed, unavailable };
    Kind kind = Kind::unavailable;
    // Present exactly when focused.
    std::optional<Recipient> recipient;

    static RecipientObservation focused(Recipient recipient) { return {Kind::focused, recipient}; }
    static RecipientObservation dismissed() { return {Kind::dismissed, std::nullopt}; }
    static RecipientObservation unavailable() { return {Kind::unavailable, std::nullopt}; }
    bool isFocusedOn(const Recipient& target) const { return kind == Kind::focused && recipient == target; }
    bool operator==(const RecipientObservation&) const = default;
};

// The fence failed: another recipient (or none) took the point after some presses.
struct FenceFailure : std::exception {
    Recipient expected;
    std::optional<Recipient> actual;
    int deliveredPresses = 0;

    FenceFailure(Recipient expected, std::optional<Recipient> actual, int deliveredPresses)
        : expected(expected), actual(actual), deliveredPresses(deliveredPresses)
    {
    }
    const char* what() const noexcept override { return "click recipient changed"; }
};

struct WindowLayerEntry {
    std::int32_t ownerPID = 0;
    std::uint32_t windowID = 0;
    Rect bounds;
    double alpha = 1;
};

// The first visible window (front to back) under the point that is not the helper's own;
// dismissed when there is none.
RecipientObservation topmostRecipientExcludingHelper(Point at, const std::vector<WindowLayerEntry>& windows, std::int32_t helperPID);

// Posts the move and the presses, checking the recipient around each press. Throws
// FenceFailure, or what makeEvent throws.
void deliver(int clickCount, Recipient target, const std::function<RecipientObservation()>& currentObservation,
    const std::function<InputEvent(const Step&)>& makeEvent, const std::function<void(const InputEvent&)>& post,
    const std::function<void(std::int64_t microseconds)>& pause);

} // namespace orvane::SyntheticMouseClickDelivery
