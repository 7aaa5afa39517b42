#include "scripted_event_poster.hpp"

namespace orvane {

std::optional<EventSource> ScriptedEventPoster::createSource(EventSourceState state)
{
    std::lock_guard guard(lock_);
    if (failingSources_.contains(state))
        return std::nullopt;
    return EventSource{state};
}

bool ScriptedEventPoster::admitEvent(bool failKind)
{
    if (failKind)
        return false;
    if (eventsLeft_) {
        if (*eventsLeft_ <= 0)
            return false;
        --*eventsLeft_;
    }
    return true;
}

std::optional<InputEvent> ScriptedEventPoster::createMouseEvent(const std::optional<EventSource>& source, int mouseType, Point location,
    int mouseButton)
{
    std::lock_guard guard(lock_);
    if (!admitEvent(failingMouseTypes_.contains(mouseType)))
        return std::nullopt;
    return InputEvent::mouse(source, mouseType, location, mouseButton);
}

std::optional<InputEvent> ScriptedEventPoster::createKeyboardEvent(const std::optional<EventSource>& source, std::uint16_t virtualKey,
    bool keyDown)
{
    std::lock_guard guard(lock_);
    if (!admitEvent(failKeyboard_ || failingKeys_.contains(virtualKey)))
        return std::nullopt;
    return InputEvent::keyboard(source, virtualKey, keyDown);
}

std::optional<InputEvent> ScriptedEventPoster::createScrollWheelEvent(const std::optional<EventSource>& source, ScrollEventUnit unit,
    int wheelCount, std::int32_t wheel1, std::int32_t wheel2, std::int32_t wheel3)
{
    std::lock_guard guard(lock_);
    if (!admitEvent(failScroll_))
        return std::nullopt;
    return InputEvent::scrollWheel(source, unit, wheelCount, wheel1, wheel2, wheel3);
}

void ScriptedEventPoster::record(const PostedEvent& posted)
{
    std::shared_ptr<Reaction> reaction;
    {
        std::lock_guard guard(lock_);
        posted_.push_back(posted);
        reaction = reaction_;
    }
    if (reaction && *reaction)
        (*reaction)(posted);
}

void ScriptedEventPoster::post(const InputEvent& event)
{
    record({event, std::nullopt});
}

void ScriptedEventPoster::postToPid(std::int32_t pid, const InputEvent& event)
{
    record({event, pid});
}

PostCompletion ScriptedEventPoster::postCompletion() const
{
    std::lock_guard guard(lock_);
    return completion_;
}

void ScriptedEventPoster::setPostCompletion(PostCompletion completion)
{
    std::lock_guard guard(lock_);
    completion_ = completion;
}

void ScriptedEventPoster::failSources(std::set<EventSourceState> states)
{
    std::lock_guard guard(lock_);
    failingSources_ = std::move(states);
}

void ScriptedEventPoster::failMouseEvents(std::set<int> mouseTypes)
{
    std::lock_guard guard(lock_);
    failingMouseTypes_ = std::move(mouseTypes);
}

void ScriptedEventPoster::failEventsAfter(std::optional<int> count)
{
    std::lock_guard guard(lock_);
    eventsLeft_ = count;
}

void ScriptedEventPoster::failKeyboardEvents(bool fail)
{
    std::lock_guard guard(lock_);
    failKeyboard_ = fail;
}

void ScriptedEventPoster::failKeys(std::set<std::uint16_t> virtualKeys)
{
    std::lock_guard guard(lock_);
    failingKeys_ = std::move(virtualKeys);
}

void ScriptedEventPoster::failScrollEvents(bool fail)
{
    std::lock_guard guard(lock_);
    failScroll_ = fail;
}

void ScriptedEventPoster::setReaction(Reaction reaction)
{
    std::lock_guard guard(lock_);
    reaction_ = std::make_shared<Reaction>(std::move(reaction));
}

std::vector<PostedEvent> ScriptedEventPoster::posted() const
{
    std::lock_guard guard(lock_);
    return posted_;
}

void ScriptedEventPoster::clearPosted()
{
    std::lock_guard guard(lock_);
    posted_.clear();
}

} // namespace orvane
