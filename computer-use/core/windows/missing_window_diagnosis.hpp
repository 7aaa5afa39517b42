#pragma once
// MissingWindowDiagnosis says why an application offers no usable accessibility window, and
// turns the reason into the error the agent sees, with what to do next. Pure functions.

#include "core/protocol/desktop_wording.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/windows/window_candidate.hpp"

#include <string>
#include <vector>

namespace orvane {

enum class MissingWindowDiagnosis {
    noWindow,
    screenLocked,
    accessibilityBlocked,
    staged,
};

namespace MissingWindowDiagnoses {

MissingWindowDiagnosis classify(const std::vector<WindowCandidate>& candidates, bool screenLocked, bool appElementReadable);

// The error for a diagnosis, in the platform's words. recoveryRequested chooses the hint of
// `staged`; waitedMs is how long the blocked-accessibility retry waited.
ProviderError errorFor(MissingWindowDiagnosis diagnosis, const std::string& appName, bool recoveryRequested, int waitedMs,
    const DesktopWording& wording = DesktopWording::system());

ProviderError noOnScreenWindow(const std::string& appName);
ProviderError unmatchedRequestedWindow();

} // namespace MissingWindowDiagnoses

} // namespace orvane
