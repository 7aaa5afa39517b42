#pragma once
// What "waitFor" waits for, read from its request, and whether one observation shows it:
// an element matching a query appears, disappears, is enabled or holds a value; a window
// whose title holds a text shows; or the tree stops changing for a while.

#include "core/snapshot/element_query.hpp"
#include "core/protocol/json_value.hpp"
#include "core/snapshot/snapshot.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct WaitCondition {
    enum class Kind { appears, disappears, enabled, value, windowTitle, stable };

    static constexpr std::chrono::milliseconds defaultTimeout{10000};
    static constexpr std::chrono::milliseconds maxTimeout{30000};
    static constexpr std::chrono::milliseconds defaultStableFor{500};
    static constexpr std::chrono::milliseconds maxStableFor{10000};

    Kind kind = Kind::appears;
    // For the element conditions.
    std::optional<ElementQuery> query;
    // The value an element must hold ("expectedValue"), or the text a window title must hold ("title").
    std::string expected;
    std::chrono::milliseconds timeout = defaultTimeout;
    // How long the tree must stay the same ("stableMs").
    std::chrono::milliseconds stableFor = defaultStableFor;

    // "condition" (appears, disappears, enabled, value, windowTitle, stable), the query of
    // ElementQuery for the element conditions, "expectedValue", "title", "timeoutMs" (0 to
    // 30000) and "stableMs" (1 to 10000); throws "invalid_argument".
    static WaitCondition fromParams(const JSONParams& params);

    // For messages: "appears (role 'button', name 'OK')".
    std::string description() const;
    static std::string kindName(Kind kind);
};

namespace WaitConditions {

// What the rounds before told: the last tree text and since when it has not changed.
struct Progress {
    std::optional<std::string> lastTreeText;
    std::chrono::steady_clock::time_point unchangedSince{};
};

// Whether an element condition, or "stable", holds in this observation, made at `now`; the
// query's matches are left in `matches`. Not for windowTitle, which no observation of one
// window answers.
bool holds(const WaitCondition& condition, const Snapshot& snapshot, Progress& progress, std::chrono::steady_clock::time_point now,
    std::vector<ElementMatch>& matches);

} // namespace WaitConditions

} // namespace orvane
