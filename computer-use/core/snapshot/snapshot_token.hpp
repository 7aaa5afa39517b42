#pragma once
// Element tokens ("s{8 hex}:{index}") tie an element index to one numbered observation of a
// window; canonical signatures ("{role}|{name}|{actions}") let the provider check that the
// element found at an index is still the one the client saw. Pure functions, no state; safe
// on any thread.

#include "platform/geometry.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane {

struct ParsedElementToken {
    std::string snapshotId;
    std::uint64_t sequence = 0;
    std::int64_t index = 0;
    std::string raw;
    bool operator==(const ParsedElementToken&) const = default;
};

struct SnapshotTokenValidationError {
    std::string code;
    std::string message;
    std::map<std::string, std::string> details;
    bool operator==(const SnapshotTokenValidationError&) const = default;
};

struct SnapshotElementIdentity {
    std::int64_t index = 0;
    std::string role;
    std::string name;
    std::vector<std::string> actions;
    // The signature stored on the element record when the snapshot was built; may be empty.
    std::string internalSignature;

    std::string canonicalSignature() const;
    bool matches(std::string_view expectedSignature) const;
};

// One element target of an action request, checked against the snapshot the client saw
// ("cached") and a fresh one ("current").
struct ElementTargetCheck {
    std::int64_t requestedIndex = 0;
    std::optional<std::string> elementToken{};
    std::optional<std::string> requestedSnapshotId{};
    std::optional<std::string> expectedSignature{};
    // Relaxes the checks of a target without a token.
    bool allowUncached = false;
    std::optional<std::string> cachedSnapshotId{};
    std::optional<std::string> latestSnapshotId{};
    bool cachedSnapshotExpired = false;
    std::optional<SnapshotElementIdentity> cachedElement{};
    std::optional<SnapshotElementIdentity> currentElement{};
};

// A region that text recognition found, named by its window-local bounds.
struct PerceptionTargetCheck {
    bool allowPerceptionTarget = false;
    std::optional<std::string> elementToken{};
    std::optional<std::string> requestedSnapshotId{};
    std::optional<std::string> latestSnapshotId{};
    bool cachedSnapshotExpired = false;
    std::optional<Rect> targetBounds{};
    Size windowSize{};
};

namespace SnapshotToken {

std::string formatSnapshotId(std::uint64_t sequence);
std::string format(std::uint64_t sequence, std::int64_t index);
std::optional<std::uint64_t> parseSnapshotSequence(std::string_view text);
std::variant<ParsedElementToken, SnapshotTokenValidationError> parse(std::string_view token);
std::string computeSignature(std::string_view role, std::string_view name, const std::vector<std::string>& actions);
// "snapshot_superseded", "snapshot_expired_or_unknown", or nothing when the ids agree.
std::optional<std::string> snapshotMismatchReason(std::string_view providedId, std::string_view latestId);

// Nothing when the target is still the element the client saw; otherwise why not.
[[nodiscard]] std::optional<SnapshotTokenValidationError> validateTarget(const ElementTargetCheck& target);
// The window-local centre of the target's bounds, or why the target cannot be used.
[[nodiscard]] std::variant<Point, SnapshotTokenValidationError> validatePerceptionTarget(const PerceptionTargetCheck& target);

} // namespace SnapshotToken

} // namespace orvane
