#include "core/actions/synthetic_mouse_click_delivery.hpp"

#include <algorithm>

namespace orvane::SyntheticMouseClickDelivery {

int clickState(const Step& step)
{
    return step.kind == Step::Kind::move ? 0 : step.pressIndex;
}

std::vector<Step> steps(int clickCount)
{
    std::vector<Step> sequence{Step::move(), Step::buttonDown(1), Step::buttonUp(1)};
    for (int press = 2; press <= std::min(clickCount, maxClickCount); ++press) {
        sequence.push_back(Step::buttonDown(press));
        sequence.push_back(Step::buttonUp(press));
    }
    return sequence;
}

RecipientObservation topmostRecipientExcludingHelper(Point at, const std::vector<WindowLayerEntry>& windows, std::int32_t helperPID)
{
    for (const auto& window : windows) {
        if (window.ownerPID == helperPID || !(window.alpha > 0) || window.bounds.isEmpty() || !window.bounds.contains(at))
            continue;
        return RecipientObservation::focused({window.ownerPID, window.windowID});
    }
    return RecipientObservation::dismissed();
}

void deliver(int clickCount, Recipient target, const std::function<RecipientObservation()>& currentObservation,
    const std::function<InputEvent(const Step&)>& makeEvent, const std::function<void(const InputEvent&)>& post,
    const std::function<void(std::int64_t microseconds)>& pause)
{
    using Kind = RecipientObservation::Kind;
    post(makeEvent(Step::move()));
    pause(interEventPauseMicroseconds);
    auto observation = currentObservation();
    if (observation.kind != Kind::focused)
        throw FenceFailure(target, std::nullopt, 0);
    const int presses = std::clamp(clickCount, 1, maxClickCount);
    for (int press = 1;; ++press) {
        if (observation.recipient != target)
            throw FenceFailure(target, observation.recipient, press - 1);
        const auto down = makeEvent(Step::buttonDown(press));
        const auto up = makeEvent(Step::buttonUp(press));
        post(down);
        pause(interEventPauseMicroseconds);
        post(up);
        const auto after = currentObservation();
        if (after.kind == Kind::focused && after.recipient != target)
            throw FenceFailure(target, after.recipient, press);
        if (after.kind != Kind::focused && (press < presses || after.kind == Kind::unavailable))
            throw FenceFailure(target, std::nullopt, press);
        pause(interEventPauseMicroseconds);
        if (press == presses)
            return;
        observation = currentObservation();
        if (observation.kind != Kind::focused)
            throw FenceFailure(target, std::nullopt, press);
    }
}

} // namespace orvane::SyntheticMouseClickDelivery
