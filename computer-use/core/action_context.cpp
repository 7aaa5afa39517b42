#include "action_context.hpp"

#include "provider_error.hpp"

namespace orvane {

EventPoster& ActionContext::events() const
{
    if (!desktop.events)
        throw ProviderError::coded("accessibility_error", "input events are not available on this build");
    return *desktop.events;
}

Pasteboard& ActionContext::pasteboard() const
{
    if (!desktop.pasteboard)
        throw ProviderError::coded("accessibility_error", "the pasteboard is not available on this build");
    return *desktop.pasteboard;
}

void ActionContext::showOverlayMove(Point to, bool enabled) const
{
    if (!enabled || !desktop.overlay || !desktop.mainLoop)
        return;
    desktop.mainLoop->post([overlay = desktop.overlay, to] { overlay->showMove(to); });
}

void ActionContext::showOverlayClick(Point at, MouseButtonSelection button, int count, bool enabled) const
{
    if (!enabled || !desktop.overlay || !desktop.mainLoop)
        return;
    desktop.mainLoop->post([overlay = desktop.overlay, at, button, count] { overlay->showClick(at, button, count); });
}

const ElementRecord& element(const Snapshot& snapshot, std::int64_t index)
{
    auto record = snapshot.elements.find(index);
    if (record == snapshot.elements.end() || !record->second) {
        throw ProviderError::coded("element_not_found",
            "element " + std::to_string(index) + " is not in the current cached snapshot for " + snapshot.app.name
                + "; run get-app-state again and use a fresh element index");
    }
    return *record->second;
}

} // namespace orvane
