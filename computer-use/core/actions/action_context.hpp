#pragma once
// What every action handler is given: the desktop's services, the provider's pre-action
// observation (a fresh snapshot of the target window, checked against what the client saw)
// and the provider's own process id. Handlers run on the request thread under the provider
// lock; the context lives for one request.

#include "core/actions/action_argument_validation.hpp"
#include "core/protocol/desktop_services.hpp"
#include "core/snapshot/element_record.hpp"
#include "core/protocol/json_value.hpp"
#include "core/snapshot/snapshot.hpp"
#include "core/snapshot/snapshot_elements.hpp" // records by index: SnapshotElements::element

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvane {

struct ActionContext {
    const DesktopServices& desktop;
    // The pre-action snapshot of the requested window; throws the observation's and the target
    // validation's errors. allowPerceptionTarget admits a recognised-text target.
    std::function<Snapshot(const JSONParams& params, bool allowPerceptionTarget)> currentSnapshot;
    std::int32_t selfPid = 0;

    // The input services; throw "accessibility_error" when the build has none.
    EventPoster& events() const;
    Pasteboard& pasteboard() const;

    // Sleeps on the desktop's clock, so that tests run on virtual time.
    void sleepMicroseconds(std::int64_t microseconds) const;
    void sleepMilliseconds(int milliseconds) const;

    // The accessibility state digest of the snapshot's application (and the record's element).
    std::string stateDigest(const Snapshot& snapshot, const ElementRecord* record) const;
    // Reads the digest until it differs from `before` (true) or timeoutMs have passed (false);
    // between reads it waits as waitUntil does, for the snapshot's application.
    // With `handledUnwatched`, the wait also ends (false) once it holds before a read that shows
    // no change: the application showed that it handled the input in a way the digest does not
    // watch.
    bool stateChanged(const std::string& before, const Snapshot& snapshot, const ElementRecord* record, int timeoutMs,
        const std::function<bool()>& handledUnwatched = {}) const;
    // Probes until the probe holds or timeoutMs have passed; the last probe. Between probes it
    // waits for the application `pid` to announce a change, at most one probe interval (20 ms):
    // a change the application announces is probed as soon as it is heard, one it never
    // announces on the poll's schedule, and a probe's own time is taken from the wait after it.
    // The last probe is made when the timeout has passed. Where the platform announces nothing,
    // the waits are sleeps on the clock: probes at 0, 20, 40 ms...
    // `handledUnwatched`, when given, is asked before each probe: when it held and the probe does
    // not, the wait ends there (false).
    bool waitUntil(int timeoutMs, std::int32_t pid, const std::function<bool()>& probe,
        const std::function<bool()>& handledUnwatched = {}) const;

    // Marks a step on the desktop's step trace, when there is one.
    void trace(std::string_view step) const { traceStep(desktop.stepTrace, step); }

    // Shows the agent's pointer on the overlay from the main loop, without waiting for it;
    // nothing when disabled or when there is no overlay.
    void showOverlayMove(Point to, bool enabled) const;
    void showOverlayClick(Point at, MouseButtonSelection button, int count, bool enabled) const;
};

} // namespace orvane
