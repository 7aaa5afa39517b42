#include "provider.hpp"

#include "core/actions/action_batch.hpp"
#include "core/apps/app_lifecycle_methods.hpp"
#include "core/actions/click_delivery.hpp"
#include "core/snapshot/condition_wait.hpp"
#include "core/windows/desktop_methods.hpp"
#include "core/actions/drag_delivery.hpp"
#include "core/actions/element_actions.hpp"
#include "core/snapshot/element_search.hpp"
#include "core/protocol/handshake.hpp"
#include "core/actions/keyboard_actions.hpp"
#include "core/actions/move_cursor.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/actions/scroll_delivery.hpp"
#include "core/observation/snapshot_builder.hpp"
#include "core/snapshot/snapshot_elements.hpp"
#include "core/snapshot/snapshot_rendering.hpp"
#include "core/snapshot/snapshot_token.hpp"
#include "core/actions/target_validation.hpp"
#include "core/snapshot/tree_budget.hpp"
#include "core/snapshot/tree_diff.hpp"
#include "core/support/unicode_case.hpp"
#include "core/snapshot/wait_condition.hpp"
#include "core/windows/window_capture.hpp"
#include "core/observation/window_only_snapshot.hpp"
#include "core/windows/window_parameters.hpp"
#include "core/windows/window_recovery.hpp"

namespace orvane {

namespace {

bool isTrue(const JSONParams& params, const std::string& key)
{
    auto value = params.find(key);
    return value != params.end() && value->second.boolean() && *value->second.boolean();
}

// The request's params for an observation that takes no screenshot.
JSONParams withoutScreenshot(JSONParams params)
{
    params["includeScreenshot"] = false;
    params["noScreenshot"] = true;
    return params;
}

// "includeScreenshot" when it is a bool; otherwise the opposite of "noScreenshot".
bool includeScreenshot(const JSONParams& params)
{
    auto value = params.find("includeScreenshot");
    if (value != params.end() && value->second.boolean())
        return *value->second.boolean();
    return !optionalFlag(params, "noScreenshot", false);
}

} // namespace

Provider::Provider(ProviderEnvironment environment)
    : environment_(std::move(environment)),
      snapshotCache_([this] { return environment_.desktop.clock ? environment_.desktop.clock->wallNow() : std::chrono::system_clock::now(); })
{
    if (!environment_.desktop.workspace)
        environment_.desktop.workspace = environment_.workspace;
    if (!environment_.desktop.accessibility)
        environment_.desktop.accessibility = environment_.accessibility;
    // Requests that ask for their trace are timed even when nobody reads the lines.
    if (!environment_.desktop.stepTrace) {
        ownStepTrace_ = std::make_unique<StepTrace>(environment_.desktop.clock, StepTrace::Writer{});
        environment_.desktop.stepTrace = ownStepTrace_.get();
    }
    if (environment_.workspace)
        apps_.emplace(*environment_.workspace, environment_.selfPid);
    methods_.emplace("handshake", [this](const JSONParams&) { return Handshake::capabilityDescription(environment_.platform); });
    methods_.emplace("listApps", [this](const JSONParams&) { return apps().listAppsAnswer(); });
    methods_.emplace("desktopState", [this](const JSONParams& params) {
        const auto& services = desktop();
        return DesktopMethods::desktopState(services, apps(), {environment_.platform, environment_.displayServer}, params);
    });
    methods_.emplace("listWindows", [this](const JSONParams& params) {
        const auto& services = desktop();
        return DesktopMethods::listWindows(services, apps(), params);
    });
    methods_.emplace("captureWindowJpeg", [this](const JSONParams& params) {
        const auto& services = desktop();
        return DesktopMethods::captureWindowJpeg(services, apps(), params);
    });
    methods_.emplace("zoom", [this](const JSONParams& params) {
        const auto& services = desktop();
        return DesktopMethods::zoomWindow(services, apps(), params);
    });
    methods_.emplace("captureWindowPng", [this](const JSONParams& params) {
        const auto& services = desktop();
        return DesktopMethods::captureWindowPng(services, apps(), params);
    });
    // Window recovery reopens an application by its id through the launch code.
    if (!environment_.desktop.openBundle && environment_.desktop.lifecycle)
        environment_.desktop.openBundle
            = [this](const std::string& bundleId) { AppLifecycleMethods::openBundle(environment_.desktop, bundleId); };
    methods_.emplace("launchApp",
        [this](const JSONParams& params) { return AppLifecycleMethods::launchApp(desktop(), apps(), params, true); });
    methods_.emplace("openApp",
        [this](const JSONParams& params) { return AppLifecycleMethods::launchApp(desktop(), apps(), params, false); });
    methods_.emplace("bringToFront",
        [this](const JSONParams& params) { return AppLifecycleMethods::bringToFront(desktop(), apps(), params); });
    methods_.emplace("killApp", [this](const JSONParams& params) { return AppLifecycleMethods::killApp(desktop(), apps(), params); });
    methods_.emplace("raiseWindow", [this](const JSONParams& params) { return DesktopMethods::raiseWindow(desktop(), apps(), params); });
    methods_.emplace("restoreWindow", [this](const JSONParams& params) { return DesktopMethods::restoreWindow(desktop(), apps(), params); });
    const auto observation = [this](const JSONParams& params) {
        const auto budget = TreeBudget::requestOf(params);
        const auto base = diffBase(params);
        const auto snapshot = observe(params, true);
        auto answer = SnapshotRendering::renderSnapshot(snapshot, appIsActive(snapshot.app.pid));
        shapeTree(answer, snapshot, base, budget);
        traceStep(environment_.desktop.stepTrace, "render");
        return answer;
    };
    methods_.emplace("getAppState", observation);
    methods_.emplace("observe", observation);
    methods_.emplace("find", [this](const JSONParams& params) { return find(params); });
    methods_.emplace("waitFor", [this](const JSONParams& params) { return waitFor(params); });
    methods_.emplace("batch", [this](const JSONParams& params) { return batch(params); });
    methods_.emplace("cancelWaits", [this](const JSONParams&) { return cancelWaits(); });

    // Actions: each handler runs inside actionResult.
    registerClickActions(ClickDelivery::click);
    registerAction("moveCursor", MoveCursor::moveCursor);
    registerAction("drag", DragDelivery::drag);
    registerAction("scroll", ScrollDelivery::scroll);
    registerAction("typeText", KeyboardActions::typeText);
    registerAction("pasteText", KeyboardActions::pasteText);
    registerAction("pressKey", KeyboardActions::pressKey);
    registerAction("hotkey", KeyboardActions::hotkey);
    registerAction("setValue", ElementActions::setValue);
    registerAction("selectText", ElementActions::selectText);
    registerAction("performSecondaryAction", ElementActions::performSecondaryAction);
}

bool Provider::runsWithoutLock(const std::string& method) const
{
    return method == "handshake" || method == "listApps" || method == "cancelWaits";
}

AppInventory& Provider::apps()
{
    if (!apps_)
        throw ProviderError::coded("accessibility_error", "the application list is not available on this build");
    return *apps_;
}

const DesktopServices& Provider::desktop()
{
    const auto& services = environment_.desktop;
    if (!services.windowServer || !services.accessibility || !services.activation || !services.screenCapture || !services.imageCodec
        || !services.permissions || !services.workspace || !services.clock)
        throw ProviderError::coded("accessibility_error", "window services are not available on this build");
    rejectLostWindowServer();
    return services;
}

void Provider::rejectLostWindowServer()
{
    // The same code as without window services, saying what happened: nothing comes back on a
    // lost connection, so the application named would only seem to be gone.
    const auto& services = environment_.desktop;
    if (services.windowServer && services.windowServer->hasLostConnection())
        throw ProviderError::coded("accessibility_error", services.desktopWording().windowServerLost);
}

bool Provider::appIsActive(std::int32_t pid)
{
    if (!environment_.workspace)
        return false;
    const auto app = environment_.workspace->applicationWithProcessIdentifier(pid);
    return app && app->isActive;
}

DeliveryMode Provider::deliveryMode(const JSONParams& params)
{
    return deliveryModeParameter(params);
}

Snapshot Provider::observe(const JSONParams& params, bool recordExternalSequence)
{
    const auto query = requiredString(params, "app");
    const auto windowId = WindowParameters::requestedWindowId(params);
    const auto windowIndex = WindowParameters::requestedWindowIndex(params);
    const auto& services = desktop();
    const auto app = apps().resolveApp(query);
    const bool restore = isTrue(params, "restoreWindow") || isTrue(params, "activate");
    if (restore)
        (void)WindowRecovery::recoverWindow(services, app, windowId, std::nullopt);
    SnapshotBuilder::SnapshotRequest request;
    request.includeScreenshot = includeScreenshot(params);
    request.includePerception = optionalFlag(params, "includePerception", false);
    request.windowId = windowId;
    request.windowIndex = windowIndex;
    request.restoreWindow = restore;
    request.markElements = optionalFlag(params, "markElements", false);
    auto snapshot = SnapshotBuilder::buildSnapshot(services, environment_.perception, app, request);
    if (recordExternalSequence) {
        if (const auto snapshotId = optionalString(params, "snapshotId")) {
            if (const auto sequence = SnapshotToken::parseSnapshotSequence(*snapshotId))
                snapshotCache_.recordExternalSequence(params, snapshot, *sequence);
        }
    }
    snapshotCache_.rememberSnapshot(query, app, snapshot, params, windowIndex);
    return snapshot;
}

nlohmann::json Provider::find(const JSONParams& params)
{
    const auto query = ElementQuery::fromParams(params);
    const auto limit = ElementSearch::matchLimit(params);
    const auto from = optionalString(params, "from").value_or("fresh");
    if (from != "fresh" && from != "latest")
        throw ProviderError::coded("invalid_argument", "from must be 'fresh' or 'latest'");
    std::optional<Snapshot> latest;
    if (from == "latest") {
        // The app must resolve as for an observation, whatever the cache holds.
        (void)apps().resolveApp(requiredString(params, "app"));
        latest = cachedSnapshot(params);
    }
    const bool fresh = !latest;
    const auto snapshot = fresh ? observe(withoutScreenshot(params), true) : std::move(*latest);
    return ElementSearch::answer(snapshot, query, limit, fresh, appIsActive(snapshot.app.pid));
}

nlohmann::json Provider::waitFor(const JSONParams& params)
{
    const auto condition = WaitCondition::fromParams(params);
    const auto limit = ElementSearch::matchLimit(params);
    const auto budget = TreeBudget::requestOf(params);
    const auto query = requiredString(params, "app");
    const auto& services = desktop();
    const auto app = apps().resolveApp(query);
    // Each round observes as the client asked, except that only an explicit request takes a
    // screenshot.
    auto round = withoutScreenshot(params);
    if (isTrue(params, "includeScreenshot")) {
        round["includeScreenshot"] = true;
        round["noScreenshot"] = false;
    }
    round["restoreWindow"] = false;
    round["activate"] = false;
    ConditionWait::Hooks hooks;
    hooks.clock = services.clock;
    hooks.observe = [&] { return observe(round, true); };
    hooks.windowWithTitle = [&](const std::string& title) -> std::optional<std::uint32_t> {
        for (const auto& window : WindowCapture::candidates(*services.windowServer, *services.accessibility, app.pid)) {
            if (window.layer == 0 && window.title
                && UnicodeCase::lowercased(*window.title).find(UnicodeCase::lowercased(title)) != std::string::npos)
                return window.windowId;
        }
        return std::nullopt;
    };
    hooks.observeWindow = [&](std::uint32_t windowId) {
        auto inWindow = round;
        inWindow.erase("windowIndex");
        inWindow["windowId"] = static_cast<double>(windowId);
        return observe(inWindow, true);
    };
    hooks.announcementPosition = [&] { return services.accessibility->announcementPosition(app.pid); };
    hooks.waitForAnnouncement = [&](std::uint64_t position, std::chrono::milliseconds bound) {
        return services.accessibility->waitForAnnouncement(app.pid, position, bound);
    };
    const auto cancellationsAtStart = waitCancellations_.load();
    hooks.cancelled = [&] { return waitCancellations_.load() != cancellationsAtStart; };
    ++waitsInProgress_;
    struct WaitCount {
        std::atomic<int>& count;
        ~WaitCount() { --count; }
    } counted{waitsInProgress_};
    const auto result = ConditionWait::wait(condition, hooks);
    auto answer = SnapshotRendering::renderSnapshot(result.snapshot, appIsActive(result.snapshot.app.pid));
    answer["waitFor"] = ConditionWait::summaryJSON(condition, result, limit);
    shapeTree(answer, result.snapshot, std::nullopt, budget);
    return answer;
}

nlohmann::json Provider::cancelWaits()
{
    const int running = waitsInProgress_.load();
    ++waitCancellations_;
    return {{"cancelledWaits", running}};
}

nlohmann::json Provider::batch(const JSONParams& params)
{
    const auto steps = ActionBatch::stepsOf(params);
    JSONParams window{{"app", requiredString(params, "app")}};
    for (const char* key : {"windowId", "windowIndex"}) {
        if (const auto selector = params.find(key); selector != params.end())
            window.emplace(key, selector->second);
    }
    const auto budget = TreeBudget::requestOf(params);
    const auto base = diffBase(params);
    nlohmann::json last;
    auto answer = ActionBatch::run(
        steps, [this](const std::string& method, const JSONParams& stepParams) { return handle(method, stepParams); }, last);
    // The window as the steps left it: the last step's own observation, unless a screenshot is
    // wanted (the steps take none) or no step ran.
    if (last.is_null() || isTrue(params, "includeScreenshot")) {
        auto observation = window;
        observation["includeScreenshot"] = isTrue(params, "includeScreenshot");
        observation["noScreenshot"] = !isTrue(params, "includeScreenshot");
        const auto snapshot = observe(observation, false);
        last = SnapshotRendering::renderSnapshot(snapshot, appIsActive(snapshot.app.pid));
    }
    for (const auto& [key, value] : last.items()) {
        if (ActionBatch::isObservationKey(key) && key != "waitFor")
            answer[key] = value;
    }
    if (base || budget.any()) {
        if (const auto latest = cachedSnapshot(window))
            shapeTree(answer, *latest, base, budget);
    }
    return answer;
}

std::optional<Provider::DiffBase> Provider::diffBase(const JSONParams& params)
{
    if (const auto since = optionalString(params, "treeDiffSince")) {
        const auto& byId = snapshotCache_.snapshotsById();
        if (auto found = byId.find(*since); found != byId.end())
            return DiffBase{*found->second, {}};
        return DiffBase{std::nullopt, "snapshot '" + *since + "' is not kept any more; the whole tree follows"};
    }
    if (!isTrue(params, "treeDiff"))
        return std::nullopt;
    std::optional<Snapshot> latest;
    try {
        latest = cachedSnapshot(params);
    } catch (const ProviderError&) {
        // A bad window selector is the observation's to report.
    }
    if (!latest)
        return DiffBase{std::nullopt, "no earlier observation of this window; the whole tree follows"};
    return DiffBase{std::move(latest), {}};
}

void Provider::shapeTree(nlohmann::json& answer, const Snapshot& current, const std::optional<DiffBase>& base,
    const TreeBudget::Request& budget)
{
    if (base)
        TreeDiff::applyToAnswer(answer, current, base->snapshot ? &*base->snapshot : nullptr, base->missing);
    // A difference shown instead of the tree is small already; the budget cuts a whole tree.
    if (budget.any() && answer["snapshot"].contains("treeText"))
        TreeBudget::applyToAnswer(answer, current, budget.root, budget.maxChars);
}

std::optional<Snapshot> Provider::cachedSnapshot(const JSONParams& params)
{
    if (const auto snapshotId = optionalString(params, "snapshotId")) {
        const auto& byId = snapshotCache_.snapshotsById();
        if (auto found = byId.find(*snapshotId); found != byId.end())
            return *found->second;
    }
    const auto query = optionalString(params, "app");
    if (!query || query->empty())
        return std::nullopt;
    // The window index is read only when no window id is given, so only that selector's
    // errors can end the lookup.
    const auto windowId = WindowParameters::requestedWindowId(params);
    const auto windowIndex = windowId ? std::nullopt : WindowParameters::requestedWindowIndex(params);
    return snapshotCache_.cachedSnapshot(params, windowId, windowIndex);
}

Snapshot Provider::currentSnapshot(const JSONParams& params, bool allowPerceptionTarget)
{
    snapshotCache_.pruneSnapshotCache();
    const auto cached = cachedSnapshot(params);
    auto observation = params;
    observation.erase("snapshotId");
    observation["noScreenshot"] = true;
    for (const char* key : {"includeScreenshot", "includePerception", "restoreWindow", "activate"})
        observation[key] = false;
    auto current = observe(observation, false);
    validateRequestedElements(cached, current, params, allowPerceptionTarget);
    if (!preActionTreeText_)
        preActionTreeText_ = current.treeText;
    return current;
}

void Provider::validateRequestedElements(const std::optional<Snapshot>& cached, const Snapshot& current, const JSONParams& params,
    bool allowPerceptionTarget) const
{
    TargetValidation::validateRequestedElements(snapshotCache_, cached, current, params, allowPerceptionTarget);
}

std::shared_ptr<const ElementRecord> Provider::element(const Snapshot& snapshot, std::int64_t index)
{
    return SnapshotElements::element(snapshot, index);
}

nlohmann::json Provider::actionResult(const JSONParams& params, const std::function<DeliveryOutcome()>& action)
{
    // Without an "app" the handler itself fails on it.
    if (const auto query = optionalString(params, "app")) {
        const auto app = apps().resolveApp(*query);
        apps().rejectSelfControl(app);
    }
    const auto budget = TreeBudget::requestOf(params);
    const auto base = diffBase(params);
    // What the client saw last: the handler's own pre-action observation replaces it in the cache.
    std::optional<std::string> beforeTreeText;
    try {
        // A window alone has nothing but its title to compare: its recognised text is left out, as
        // the observation after the action recognises none.
        if (const auto before = cachedSnapshot(params))
            beforeTreeText = before->withoutAccessibility ? WindowOnlySnapshot::treeTextWithoutRecognisedText(*before) : before->treeText;
    } catch (const ProviderError&) {
        // A bad window selector is the handler's to report.
    }
    traceStep(environment_.desktop.stepTrace, "app lookup");
    preActionTreeText_.reset();
    const auto outcome = action();
    // A change before the action was delivered is not its effect: the tree is compared from
    // the handler's own pre-action observation where it made one.
    if (beforeTreeText && preActionTreeText_)
        beforeTreeText = std::move(preActionTreeText_);
    preActionTreeText_.reset();
    const auto after = [&] {
        const StepTrace::Stage stage(environment_.desktop.stepTrace, "post-action observation");
        return observeAfterAction(params);
    }();
    auto answer = renderActionResult(outcome.reconciledWithPostActionSnapshot(beforeTreeText, after.treeText), after);
    shapeTree(answer, after, base, budget);
    traceStep(environment_.desktop.stepTrace, "render");
    return answer;
}

Snapshot Provider::observeAfterAction(const JSONParams& params)
{
    auto post = params;
    const auto screenshot = params.find("includeScreenshot");
    const bool includeScreenshot = screenshot != params.end() && screenshot->second.boolean() && *screenshot->second.boolean();
    post["restoreWindow"] = false;
    post["activate"] = false;
    post["includeScreenshot"] = includeScreenshot;
    post["noScreenshot"] = !includeScreenshot;
    post["includePerception"] = false;
    try {
        return observe(post, false);
    } catch (const ProviderError& error) {
        // The action may have closed the window it named; then the app's remaining window answers.
        const bool windowGone = error.code() == "window_not_found" || error.code() == "window_stale";
        if (!windowGone || (!params.contains("windowId") && !params.contains("windowIndex")))
            throw;
    }
    post.erase("windowId");
    post.erase("windowIndex");
    return observe(post, false);
}

nlohmann::json Provider::renderActionResult(const DeliveryOutcome& outcome, const Snapshot& snapshot)
{
    auto result = SnapshotRendering::renderSnapshot(snapshot, appIsActive(snapshot.app.pid));
    auto action = outcome.toActionDictionary();
    action["targetWindowId"] = snapshot.windowId;
    result["action"] = std::move(action);
    const auto topLevel = outcome.toTopLevelFields();
    for (const auto& [key, value] : topLevel.items())
        result[key] = value;
    return result;
}

Provider::Handler Provider::actionMethod(std::string method, ActionHandler handler)
{
    return [this, method = std::move(method), handler = std::move(handler)](const JSONParams& params) {
        rejectLostWindowServer();
        return actionResult(params, [&] {
            const ActionContext context{desktop(),
                [this](const JSONParams& request, bool allowPerceptionTarget) {
                const StepTrace::Stage stage(environment_.desktop.stepTrace, "pre-action observation");
                auto snapshot = currentSnapshot(request, allowPerceptionTarget);
                traceStep(environment_.desktop.stepTrace, "target check");
                return snapshot;
                                        },
                environment_.selfPid};
            auto outcome = handler(context, params);
            traceStep(environment_.desktop.stepTrace, "delivered and verified");
            return outcome;
        });
    };
}

void Provider::registerAction(const std::string& method, ActionHandler handler)
{
    methods_.insert_or_assign(method, actionMethod(method, std::move(handler)));
}

void Provider::registerClickActions(const ActionHandler& click)
{
    registerAction("click", click);
    struct Variant {
        const char* method;
        const char* mouseButton;
        int clickCount;
    };
    for (const auto& variant : {Variant{"rightClick", "right", 1}, Variant{"doubleClick", "left", 2}}) {
        // The handler and actionResult both see the rewritten params.
        methods_.insert_or_assign(variant.method, [run = actionMethod(variant.method, click), variant](const JSONParams& request) {
            auto params = request;
            params["mouseButton"] = variant.mouseButton;
            params["clickCount"] = variant.clickCount;
            return run(params);
        });
    }
}

nlohmann::json Provider::handle(const std::string& method, const JSONParams& params)
{
    auto handler = methods_.find(method);
    if (handler == methods_.end())
        throw ProviderError::coded("invalid_argument", "unknown method '" + method + "'");
    const bool traced = optionalStrictFlag(params, "trace").value_or(false);
    const auto run = [&] { return handler->second(params); };
    // Those run beside the others, and touch no state of the provider's.
    if (runsWithoutLock(method))
        return withTrace(method, traced, run);
    // The steps of a batch are one request, and one trace.
    const bool outermost = requestDepth_ == 0;
    if (outermost && environment_.accessibility)
        environment_.accessibility->beginRequest();
    ++requestDepth_;
    try {
        auto answer = outermost ? withTrace(method, traced, run) : run();
        --requestDepth_;
        return answer;
    } catch (...) {
        --requestDepth_;
        throw;
    }
}

nlohmann::json Provider::withTrace(const std::string& method, bool traced, const std::function<nlohmann::json()>& run)
{
    auto* trace = environment_.desktop.stepTrace;
    if (!traced && !trace->writesLines())
        return run();
    trace->begin(method, traced ? StepTrace::Keeping::phases : StepTrace::Keeping::linesOnly);
    nlohmann::json answer;
    try {
        answer = run();
    } catch (...) {
        (void)trace->end();
        throw;
    }
    const auto record = trace->end("answer");
    if (record && answer.is_object())
        answer["trace"] = StepTrace::toJSON(*record);
    return answer;
}

} // namespace orvane
