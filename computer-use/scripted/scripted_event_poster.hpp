#pragma once
// Input events for tests: every created event is a plain value, every posted event is logged
// with where it went, sources and events can be made to fail, and a reaction can change the
// scripted desktop when an event arrives (a click that presses a button, a key that types).
// Thread-safe; reactions run on the posting thread without the poster's lock held.

#include "platform/event_poster.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace orvane {

struct PostedEvent {
    InputEvent event;
    // The process it was posted to; none for the global event stream.
    std::optional<std::int32_t> pid;
    bool operator==(const PostedEvent&) const = default;
};

class ScriptedEventPoster final : public EventPoster {
public:
    using Reaction = std::function<void(const PostedEvent&)>;

    std::optional<EventSource> createSource(EventSourceState state) override;
    std::optional<InputEvent> createMouseEvent(const std::optional<EventSource>& source, int mouseType, Point location,
        int mouseButton) override;
    std::optional<InputEvent> createKeyboardEvent(const std::optional<EventSource>& source, std::uint16_t virtualKey, bool keyDown) override;
    std::optional<InputEvent> createScrollWheelEvent(const std::optional<EventSource>& source, ScrollEventUnit unit, int wheelCount,
        std::int32_t wheel1, std::int32_t wheel2, std::int32_t wheel3) override;
    void post(const InputEvent& event) override;
    void postToPid(std::int32_t pid, const InputEvent& event) override;
    PostCompletion postCompletion() const override;

    // Sources in these states cannot be created.
    void failSources(std::set<EventSourceState> states);
    // Mouse events of these types cannot be created.
    void failMouseEvents(std::set<int> mouseTypes);
    // After this many more events of any kind are created, creation fails; none = never.
    void failEventsAfter(std::optional<int> count);
    void failKeyboardEvents(bool fail);
    // Keyboard events for these virtual keys cannot be created.
    void failKeys(std::set<std::uint16_t> virtualKeys);
    void failScrollEvents(bool fail);
    void setReaction(Reaction reaction);
    // What post() reports it has done; queued unless set.
    void setPostCompletion(PostCompletion completion);

    std::vector<PostedEvent> posted() const;
    void clearPosted();

private:
    bool admitEvent(bool failKind);
    void record(const PostedEvent& event);

    mutable std::mutex lock_;
    std::set<EventSourceState> failingSources_;
    std::set<int> failingMouseTypes_;
    std::optional<int> eventsLeft_;
    bool failKeyboard_ = false;
    std::set<std::uint16_t> failingKeys_;
    bool failScroll_ = false;
    std::shared_ptr<Reaction> reaction_;
    std::vector<PostedEvent> posted_;
    PostCompletion completion_ = PostCompletion::queued;
};

} // namespace orvane
