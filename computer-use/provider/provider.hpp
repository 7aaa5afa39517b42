#pragma once
// Provider executes request methods. One exists per process; every call to handle() is
// made with the provider lock held, so handlers never run concurrently, except "handshake"
// (constant) and "listApps" (the workspace alone, safe on any thread), which run without it and
// so are answered while another request waits for an application. It owns the state kept
// between requests: the snapshot cache, which only the locked methods touch.

#include "core/actions/action_argument_validation.hpp"
#include "core/actions/action_context.hpp"
#include "core/apps/app_inventory.hpp"
#include "core/actions/delivery_outcome.hpp"
#include "core/protocol/desktop_services.hpp"
#include "core/protocol/json_value.hpp"
#include "core/protocol/method_handler.hpp"
#include "core/snapshot/snapshot.hpp"
#include "core/snapshot/snapshot_cache.hpp"
#include "core/snapshot/tree_budget.hpp"
#include "core/perception/vision_perception.hpp"
#include "platform/accessibility_service.hpp"
#include "platform/workspace.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>

namespace orvane {

// What the provider needs to know about the machine it runs on.
struct ProviderEnvironment {
    // The platform the provider really runs on, as named in answers ("linux").
    std::string platform;
    // The desktop's platform services; owned by the caller and outliving the provider.
    Workspace* workspace = nullptr;
    AccessibilityService* accessibility = nullptr;
    // This process's id, which self-control protection refuses to control.
    std::int32_t selfPid = 0;
    // The display server named by "desktopState" ("x11").
    std::string displayServer{};
    // The window, capture and permission services; owned by the caller. Its workspace and
    // accessibility default to the ones above. Without a window server, clock and the other
    // services, the window and observation methods answer that they are not available.
    DesktopServices desktop{};
    // Text recognition for observations; null when this build has none.
    VisionPerception::Runner* perception = nullptr;
};

class Provider final : public MethodHandler {
public:
    // An action method's handler: delivers the input and reports how, or throws ProviderError.
    using ActionHandler = std::function<DeliveryOutcome(const ActionContext& context, const JSONParams& params)>;

    explicit Provider(ProviderEnvironment environment);

    // Runs a method. With "trace": true (a bool; anything else but null is "invalid_argument") the
    // answer also carries the request's phases under "trace" (StepTrace); a batch's steps are
    // phases of the batch's trace.
    nlohmann::json handle(const std::string& method, const JSONParams& params) override;
    bool runsWithoutLock(const std::string& method) const override;

    // The "delivery" parameter of an action, auto when absent; throws "invalid_argument".
    static DeliveryMode deliveryMode(const JSONParams& params);

    // "find": the elements of the requested window that match a query, from a fresh observation
    // or ("from": "latest") the latest one the client had.
    nlohmann::json find(const JSONParams& params);
    // "waitFor": observations of the requested window until a condition holds; the last one is
    // the answer, with what held. Throws "wait_timeout".
    nlohmann::json waitFor(const JSONParams& params);
    // "batch": actions in order until one fails, each step's outcome, and the window after them.
    nlohmann::json batch(const JSONParams& params);
    // "cancelWaits": every waitFor in progress (alone or as a batch's step) ends with
    // "wait_cancelled" at its next round. Runs without the provider lock, from another
    // connection, since the wait holds the lock; actions are never interrupted.
    nlohmann::json cancelWaits();

    // The snapshot a request's answer shows its tree against ("treeDiff": true, the latest one
    // of the window; "treeDiffSince": a snapshot's id), taken before it observes; absent when
    // the request asks for the whole tree, without a snapshot (and why) when none is kept.
    struct DiffBase {
        std::optional<Snapshot> snapshot;
        std::string missing;
    };
    std::optional<DiffBase> diffBase(const JSONParams& params);
    // Shows the answer's tree as its difference from the base, when there is one, else cut to the
    // requested subtree and budget.
    static void shapeTree(nlohmann::json& answer, const Snapshot& current, const std::optional<DiffBase>& base,
        const TreeBudget::Request& budget);

    // A fresh snapshot of the requested window, remembered in the cache; with
    // recordExternalSequence, a "snapshotId" sequence id is tracked for its window.
    Snapshot observe(const JSONParams& params, bool recordExternalSequence);

    // The cached snapshot a request refers to (by "snapshotId", else by "app" and its window
    // selector), or nothing; never observes. Throws only the window selectors' errors.
    std::optional<Snapshot> cachedSnapshot(const JSONParams& params);
    // The target window's state before an action: a fresh observation without screenshot,
    // recognition or recovery, after the elements the request names have been checked
    // against the snapshot the client saw. allowPerceptionTarget admits recognised-text
    // targets ("targetSource": "perception"); only clicks and pointer moves allow them.
    Snapshot currentSnapshot(const JSONParams& params, bool allowPerceptionTarget);
    void validateRequestedElements(const std::optional<Snapshot>& cached, const Snapshot& current, const JSONParams& params,
        bool allowPerceptionTarget) const;
    // The record at an index; throws "element_not_found" when the snapshot has none.
    static std::shared_ptr<const ElementRecord> element(const Snapshot& snapshot, std::int64_t index);

    // Runs an action for a request: refuses the provider's own application, runs the action,
    // observes the window again (without screenshot unless "includeScreenshot" is true, without
    // recovery or recognition) and answers that observation with the action's outcome. An
    // outcome that a tree change can confirm is confirmed when the client had observed the
    // window and the tree text changed across the action: from the handler's pre-action
    // observation (else the client's last one) to the post-action one.
    nlohmann::json actionResult(const JSONParams& params, const std::function<DeliveryOutcome()>& action);
    // The observation answer of the snapshot with the outcome under "action" and at the top level.
    nlohmann::json renderActionResult(const DeliveryOutcome& outcome, const Snapshot& snapshot);

    // Makes a method of an action handler, run through actionResult; replaces an earlier one.
    void registerAction(const std::string& method, ActionHandler handler);
    // "click", and "rightClick" and "doubleClick", which click with the button and count they
    // stand for whatever the request says.
    void registerClickActions(const ActionHandler& click);

    const SnapshotCache& snapshotCache() const { return snapshotCache_; }

private:
    using Handler = std::function<nlohmann::json(const JSONParams&)>;

    AppInventory& apps();
    const DesktopServices& desktop();
    // Refuses when the window server's connection is gone for good ("accessibility_error").
    void rejectLostWindowServer();
    bool appIsActive(std::int32_t pid);
    Snapshot observeAfterAction(const JSONParams& params);
    Handler actionMethod(std::string method, ActionHandler handler);
    // Runs a request's method, timed on the step trace when the request asks for its trace
    // ("trace": true, which adds "trace" to its answer) or the trace writes lines.
    nlohmann::json withTrace(const std::string& method, bool traced, const std::function<nlohmann::json()>& run);

    ProviderEnvironment environment_;
    // The step trace when the environment brings none.
    std::unique_ptr<StepTrace> ownStepTrace_;
    std::optional<AppInventory> apps_;
    SnapshotCache snapshotCache_;
    std::map<std::string, Handler, std::less<>> methods_;
    // The tree text of the first pre-action observation of the action being run, if any.
    std::optional<std::string> preActionTreeText_;
    // Nesting of handle() within one request (the steps of a batch); under the provider lock.
    int requestDepth_ = 0;
    // Moved on by each cancelWaits; a wait ends once it differs from what it was at its start.
    std::atomic<std::uint64_t> waitCancellations_{0};
    std::atomic<int> waitsInProgress_{0};
};

} // namespace orvane
