#include "core/windows/missing_window_diagnosis.hpp"

#include <algorithm>

namespace orvane::MissingWindowDiagnoses {

MissingWindowDiagnosis classify(const std::vector<WindowCandidate>& candidates, bool screenLocked, bool appElementReadable)
{
    std::vector<WindowCandidate> normal;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(normal),
        [](const WindowCandidate& candidate) { return candidate.layer == 0; });
    if (normal.empty())
        return MissingWindowDiagnosis::noWindow;
    if (screenLocked)
        return MissingWindowDiagnosis::screenLocked;
    if (!appElementReadable)
        return MissingWindowDiagnosis::accessibilityBlocked;
    const bool anyOnScreen = std::any_of(normal.begin(), normal.end(), [](const WindowCandidate& candidate) { return candidate.isOnScreen; });
    return anyOnScreen ? MissingWindowDiagnosis::accessibilityBlocked : MissingWindowDiagnosis::staged;
}

ProviderError errorFor(MissingWindowDiagnosis diagnosis, const std::string& appName, bool recoveryRequested, int waitedMs,
    const DesktopWording& wording)
{
    const std::string app = "app '" + appName + "'";
    switch (diagnosis) {
    case MissingWindowDiagnosis::noWindow:
        return ProviderError::coded("window_not_found",
            app + " has no accessibility window; make sure the app has a visible window, then retry with --restore-window.");
    case MissingWindowDiagnosis::screenLocked:
        return ProviderError::coded("screen_locked", DesktopWording::filled(wording.screenLocked, appName));
    case MissingWindowDiagnosis::staged:
        return ProviderError::coded("window_not_found",
            DesktopWording::filled(wording.noWindowOnScreen, appName)
                + (recoveryRequested ? wording.notBroughtForward : wording.bringForward));
    case MissingWindowDiagnosis::accessibilityBlocked:
        break;
    }
    return ProviderError::coded("permission_denied", DesktopWording::filled(wording.accessibilityBlocked, appName, waitedMs));
}

ProviderError noOnScreenWindow(const std::string& appName)
{
    return ProviderError::coded("window_not_found", "app '" + appName + "' has no on-screen window");
}

ProviderError unmatchedRequestedWindow()
{
    return ProviderError::coded("window_not_found",
        "could not match accessibility window to requested window; run get-app-state again or retry without a window selector");
}

} // namespace orvane::MissingWindowDiagnoses
