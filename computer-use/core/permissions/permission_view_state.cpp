#include "core/permissions/permission_view_state.hpp"

namespace orvane {

namespace {

PermissionCard cardFor(PermissionKind kind)
{
    if (kind == PermissionKind::accessibility)
        return {kind, "Accessibility", "Read and control app interfaces", "figure", "Accessibility"};
    return {kind, "Screenshots", "Capture windows for visual state", "camera.viewfinder", "Screen Recording"};
}

} // namespace

PermissionViewState PermissionViewState::forStatus(const std::optional<PermissionStatusSnapshot>& status)
{
    PermissionViewState state;
    if (!status) {
        state.stage = Stage::notYetChecked;
        state.title = "Checking Computer Use";
        state.subtitle = "Checking Accessibility and Screenshots.";
        return state;
    }
    if (status->accessibilityGranted && status->screenshotsGranted) {
        state.stage = Stage::bothGranted;
        state.title = "Computer Use is Ready";
        state.subtitle = "Orvane can use local apps when you ask.";
        return state;
    }
    state.stage = Stage::somethingMissing;
    state.title = "Enable Orvane Computer Use";
    state.subtitle = "Grant permissions so Orvane can use apps when you ask.";
    if (!status->accessibilityGranted)
        state.cards.push_back(cardFor(PermissionKind::accessibility));
    if (!status->screenshotsGranted)
        state.cards.push_back(cardFor(PermissionKind::screenshots));
    return state;
}

} // namespace orvane
