#include "core/apps/app_lifecycle_methods.hpp"

#include "core/support/completion_signal.hpp"
#include "core/actions/delivery_outcome.hpp"
#include "core/apps/launch_target_resolution.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/support/text_trimming.hpp"
#include "core/support/unicode_case.hpp"
#include "core/windows/window_parameters.hpp"
#include "core/windows/window_recovery.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

namespace orvane::AppLifecycleMethods {

namespace {

using TextTrimming::trimmedWhitespaceAndNewlines;

ApplicationLifecycle& lifecycleOf(const DesktopServices& services)
{
    if (!services.lifecycle)
        throw ProviderError::coded("accessibility_error", "launching and terminating applications is not available on this build");
    return *services.lifecycle;
}

ProviderError blockedLaunch(const std::string& query)
{
    return ProviderError::coded("app_blocked", "app '" + query + "' is blocked for safety");
}

// The launch result handed from the completion's thread to the waiting request thread; a
// completion after the wait gave up is kept by nobody.
struct LaunchSlot {
    CompletionSignal done;
    std::mutex lock;
    std::optional<LaunchCompletion> completion;
};

// The completion of the launch, or absent when none came within the bound.
std::optional<LaunchCompletion> launchAndWait(const DesktopServices& services, ApplicationLifecycle& lifecycle, const std::string& path,
    const std::optional<std::string>& url, LaunchActivation activation)
{
    auto slot = std::make_shared<LaunchSlot>();
    const auto start = services.clock->monotonicNow();
    lifecycle.launch(path, url, activation, [slot](LaunchCompletion completion) {
        {
            std::lock_guard guard(slot->lock);
            if (!slot->completion)
                slot->completion = std::move(completion);
        }
        slot->done.signal();
    });
    if (!slot->done.waitFor(*services.clock, start, durationFromSeconds(launchTimeoutSeconds)))
        return std::nullopt;
    std::lock_guard guard(slot->lock);
    return slot->completion;
}

bool isFrontmost(const DesktopServices& services, std::int32_t pid)
{
    const auto front = services.workspace->frontmostApplication();
    return front && front->pid == pid;
}

nlohmann::json merged(nlohmann::json result, const DeliveryOutcome& outcome)
{
    const auto fields = outcome.toTopLevelFields();
    for (const auto& [key, value] : fields.items())
        result[key] = value;
    return result;
}

DeliveryEffectDetail detail(std::string property, std::string expected, std::string actual, bool observed, const char* reason)
{
    DeliveryEffectDetail effect;
    effect.property = std::move(property);
    effect.expected = std::move(expected);
    effect.actualPreview = std::move(actual);
    effect.treeChanged = observed;
    if (!observed)
        effect.reason = reason;
    return effect;
}

DeliveryOutcome outcome(DeliveryPath path, DeliveryEffectDetail effectDetail, std::string actionName)
{
    DeliveryOutcome result;
    result.deliveryPath = path;
    result.effect = effectDetail.treeChanged ? ActionEffect::confirmed : ActionEffect::unverifiable;
    result.effectDetail = std::move(effectDetail);
    result.actionName = std::move(actionName);
    return result;
}

// Waits, polling, until the process has ended or `boundSeconds` passed since `start`.
bool waitUntilEnded(const DesktopServices& services, std::int32_t pid, std::chrono::steady_clock::time_point start, double boundSeconds)
{
    const auto hasEnded = [&] {
        if (!services.workspace->processExists(pid))
            return true;
        const auto app = services.workspace->applicationWithProcessIdentifier(pid);
        return app && app->isTerminated;
    };
    const auto bound = durationFromSeconds(boundSeconds);
    const auto poll = durationFromSeconds(terminationPollIntervalSeconds);
    while (!hasEnded()) {
        const auto elapsed = services.clock->monotonicNow() - start;
        if (elapsed >= bound)
            return false;
        services.clock->sleep(std::chrono::ceil<std::chrono::milliseconds>(std::min(poll, bound - elapsed)));
    }
    return true;
}

LaunchTargetResolution::FileLookups fileLookupsOf(ApplicationLifecycle& lifecycle)
{
    return {
        .canonicalPath = [&lifecycle](const std::string& path) { return lifecycle.canonicalPath(path); },
        .isExecutableProgram = [&lifecycle](const std::string& path) { return lifecycle.isExecutableProgram(path); },
        .programOnSearchPath = [&lifecycle](const std::string& name) { return lifecycle.programOnSearchPath(name); },
    };
}

// Refuses a launch of a blocked or the provider's own application, judged by the file the
// request resolved to, by where its links lead and by the program it runs; then refuses one that
// has nothing it could run, at once rather than after the launch's bound.
void rejectUnsafeOrUnrunnableLaunch(ApplicationLifecycle& lifecycle, const AppInventory& apps, const std::string& path,
    const std::string& query)
{
    const auto file = lifecycle.describeApplication(path);
    const auto target = LaunchTargetResolution::resolve(file, fileLookupsOf(lifecycle));
    if (apps.isBlockedApplication(file) || apps.isBlockedProgram(target.programPaths))
        throw blockedLaunch(query);
    if (target.canonicalPath != file.path && apps.isBlockedApplication(lifecycle.describeApplication(target.canonicalPath)))
        throw blockedLaunch(query);
    if (target.failure)
        throw ProviderError::coded("launch_failed", "failed to launch app '" + query + "': " + *target.failure);
}

std::string nonEmptyOr(const std::optional<std::string>& text, const std::string& fallback)
{
    return text && !text->empty() ? *text : fallback;
}

} // namespace

bool isAllowedWebURL(std::string_view text)
{
    if (text.empty() || text.front() == '-')
        return false;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    const auto scheme = text.substr(0, colon);
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(scheme.front()))
        return false;
    for (char c : scheme) {
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    const auto lowered = TextTrimming::asciiLowercased(scheme);
    if (lowered != "http" && lowered != "https")
        return false;
    // A web address names a host: "http:/etc/passwd" or "http:relative" would reach a browser as
    // a path of this machine.
    const auto rest = text.substr(colon + 1);
    if (!rest.starts_with("//"))
        return false;
    const auto authorityEnd = rest.find_first_of("/?#", 2);
    const auto authority = rest.substr(2, authorityEnd == std::string_view::npos ? std::string_view::npos : authorityEnd - 2);
    const auto userEnd = authority.rfind('@');
    const auto host = userEnd == std::string_view::npos ? authority : authority.substr(userEnd + 1);
    if (host.empty() || host.front() == ':')
        return false;
    // Characters a URL never holds unescaped.
    constexpr std::string_view excluded = " \"<>\\^`{|}";
    return std::none_of(text.begin(), text.end(), [&](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || excluded.find(c) != std::string_view::npos;
    });
}

std::optional<std::string> requestedLaunchURL(const JSONParams& params)
{
    const auto text = optionalString(params, "url");
    if (!text)
        return std::nullopt;
    auto trimmed = trimmedWhitespaceAndNewlines(*text);
    if (trimmed.empty())
        return std::nullopt;
    if (!isAllowedWebURL(trimmed))
        throw ProviderError::coded("invalid_argument", "only http and https URLs are allowed");
    return trimmed;
}

std::optional<std::string> resolveApplicationURL(ApplicationLifecycle& lifecycle, AppInventory& apps, std::string_view name)
{
    const auto query = trimmedWhitespaceAndNewlines(name);
    if (auto path = lifecycle.applicationPathForIdentifier(query))
        return path;
    if (query.starts_with('/') && lifecycle.fileExists(query))
        return query;
    if (auto path = lifecycle.applicationPathInFolders(query))
        return path;
    const auto same = [&](const std::optional<std::string>& text) { return text && UnicodeCase::equalsIgnoringCase(*text, query); };
    for (const auto& file : lifecycle.installedApplications()) {
        if (same(file.displayName) || std::any_of(file.names.begin(), file.names.end(), same))
            return file.path;
    }
    if (auto program = lifecycle.programOnSearchPath(query); program && lifecycle.fileExists(*program))
        return program;
    for (const auto& app : apps.listApps()) {
        if (same(app.name) || same(app.bundleId))
            return app.bundleId ? lifecycle.applicationPathForIdentifier(*app.bundleId) : std::nullopt;
    }
    return std::nullopt;
}

void openBundle(const DesktopServices& services, const std::string& bundleId)
{
    if (!services.lifecycle || !services.workspace || !services.clock)
        return;
    for (const auto& app : services.workspace->runningApplications()) {
        if (!app.isTerminated && app.bundleIdentifier && UnicodeCase::equalsIgnoringCase(*app.bundleIdentifier, bundleId))
            return;
    }
    const auto path = services.lifecycle->applicationPathForIdentifier(bundleId);
    if (path)
        (void)launchAndWait(services, *services.lifecycle, *path, std::nullopt, LaunchActivation::activate);
}

nlohmann::json launchApp(const DesktopServices& services, AppInventory& apps, const JSONParams& params, bool defaultBackground)
{
    const auto query = trimmedWhitespaceAndNewlines(requiredString(params, "app"));
    if (query.empty() || query.starts_with('-'))
        throw ProviderError::coded("invalid_argument", "invalid app name");
    if (AppInventory::isRefusedLaunchName(query))
        throw blockedLaunch(query);
    const bool background = optionalFlag(params, "background", defaultBackground);
    const auto url = requestedLaunchURL(params);
    auto& lifecycle = lifecycleOf(services);
    const auto path = resolveApplicationURL(lifecycle, apps, query);
    if (!path)
        throw ProviderError::coded("app_not_found", "could not resolve installed application '" + query + "'");
    rejectUnsafeOrUnrunnableLaunch(lifecycle, apps, *path, query);

    const auto completion
        = launchAndWait(services, lifecycle, *path, url, background ? LaunchActivation::background : LaunchActivation::activate);
    if (!completion)
        throw ProviderError::coded("launch_failed", "timed out launching app '" + query + "'");
    if (completion->errorDescription)
        throw ProviderError::coded("launch_failed", "failed to launch app '" + query + "': " + *completion->errorDescription);

    const auto& launched = completion->application;
    const auto name = launched ? nonEmptyOr(launched->localizedName, query) : query;
    if (launched && !background)
        (void)WindowRecovery::recoverWindow(services, AppDescriptor{name, launched->bundleIdentifier, launched->pid, *launched},
            std::nullopt, std::nullopt);
    const std::int32_t pid = launched ? launched->pid : 0;
    bool active = !background;
    if (launched) {
        // The record is from the moment of the launch; the activation may have changed since.
        const auto current = services.workspace->applicationWithProcessIdentifier(pid);
        active = (current ? current->isActive : launched->isActive) || isFrontmost(services, pid);
    }
    const nlohmann::json result = {
        {"ok", true},
        {"app", name},
        {"name", name},
        {"pid", pid},
        {"bundleId", launched ? launched->bundleIdentifier.value_or("") : ""},
        {"active", active},
        {"background", background},
        {"focused", active && !background},
    };
    return merged(result,
        outcome(background ? DeliveryPath::backgroundNative : DeliveryPath::synthetic,
            detail("pid", ">0", std::to_string(pid), pid > 0, "launched_app_pid_unavailable"), "launchApp"));
}

nlohmann::json bringToFront(const DesktopServices& services, AppInventory& apps, const JSONParams& params)
{
    const auto app = apps.resolveApp(requiredString(params, "app"));
    apps.rejectSelfControl(app);
    const auto windowId = WindowParameters::requestedWindowId(params);
    (void)WindowRecovery::recoverWindow(services, app, windowId, std::nullopt);
    const bool focused = isFrontmost(services, app.pid);
    const nlohmann::json result = {{"ok", true}, {"app", app.name}, {"pid", app.pid}, {"focused", focused}};
    return merged(result,
        outcome(DeliveryPath::synthetic, detail("focused", "true", focused ? "true" : "false", focused, "focus_not_confirmed"),
            "bringToFront"));
}

nlohmann::json killApp(const DesktopServices& services, AppInventory& apps, const JSONParams& params)
{
    const auto app = apps.resolveApp(requiredString(params, "app"));
    apps.rejectBlockedApp(app);
    apps.rejectSelfControl(app);
    const bool force = optionalFlag(params, "force", false);
    auto& lifecycle = lifecycleOf(services);

    const auto requested = services.clock->monotonicNow();
    lifecycle.terminate(app.pid);
    bool ended = waitUntilEnded(services, app.pid, requested, terminationGraceSeconds);
    bool forced = false;
    if (!ended && force) {
        const auto forcedAt = services.clock->monotonicNow();
        lifecycle.forceTerminate(app.pid);
        forced = true;
        ended = waitUntilEnded(services, app.pid, forcedAt, forcedTerminationWaitSeconds);
    }
    const nlohmann::json result = {{"ok", ended}, {"app", app.name}, {"pid", app.pid}, {"terminated", ended}, {"forced", forced}};
    return merged(result,
        outcome(DeliveryPath::backgroundNative,
            detail("terminated", "true", ended ? "true" : "false", ended, "app_did_not_terminate_within_timeout"),
            forced ? "forceTerminate" : "terminate"));
}

} // namespace orvane::AppLifecycleMethods
