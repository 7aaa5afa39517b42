#include "core/snapshot/snapshot_token.hpp"

#include "core/support/text_trimming.hpp"
#include "core/support/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace orvane {

namespace {

SnapshotTokenValidationError formatError(std::string_view token)
{
    return {"invalid_argument", "invalid element_token '" + std::string(token) + "': expected 's<8hex>:<index>'", {}};
}

SnapshotTokenValidationError indexError(std::string_view token)
{
    return {"invalid_argument", "invalid element index in element_token '" + std::string(token) + "'", {}};
}

// Whitespace runs collapse to one space; leading and trailing whitespace is dropped.
std::string collapsedWhitespace(std::string_view text)
{
    std::u32string collapsed;
    bool pendingSpace = false;
    for (char32_t scalar : Utf8::decode(text)) {
        if (TextTrimming::isWhitespaceOrNewline(scalar)) {
            pendingSpace = !collapsed.empty();
            continue;
        }
        if (pendingSpace)
            collapsed.push_back(U' ');
        pendingSpace = false;
        collapsed.push_back(scalar);
    }
    return Utf8::encode(collapsed);
}

// The trimmed text, or nothing when it is absent or blank.
std::optional<std::string> nonBlank(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    auto trimmed = TextTrimming::trimmedWhitespaceAndNewlines(*text);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

// The snapshot a target claims to come from: its token's, which wins, or the requested id.
struct ClaimedSnapshot {
    std::optional<ParsedElementToken> token;
    std::optional<std::string> provided;
};

std::variant<ClaimedSnapshot, SnapshotTokenValidationError> claimedSnapshot(const std::optional<std::string>& elementToken,
    const std::optional<std::string>& requestedSnapshotId)
{
    if (nonBlank(elementToken)) {
        auto parsed = SnapshotToken::parse(*elementToken);
        if (auto* error = std::get_if<SnapshotTokenValidationError>(&parsed))
            return *error;
        auto token = std::get<ParsedElementToken>(std::move(parsed));
        auto provided = token.snapshotId;
        return ClaimedSnapshot{std::move(token), std::move(provided)};
    }
    return ClaimedSnapshot{std::nullopt, nonBlank(requestedSnapshotId)};
}

SnapshotTokenValidationError staleTarget(std::string message, std::string reason, const std::optional<std::string>& providedSnapshotId,
    const std::optional<std::string>& latestSnapshotId, const std::optional<ParsedElementToken>& token)
{
    SnapshotTokenValidationError error{"stale_element_token", std::move(message), {{"reason", std::move(reason)}}};
    if (providedSnapshotId)
        error.details["providedSnapshotId"] = *providedSnapshotId;
    if (latestSnapshotId)
        error.details["latestSnapshotId"] = *latestSnapshotId;
    if (token)
        error.details["elementToken"] = token->raw;
    return error;
}

// Rounded to the nearest integer, halves away from zero, without a sign on zero.
std::string roundedNumber(double value)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::round(value) + 0.0);
    return buffer;
}

} // namespace

std::string SnapshotElementIdentity::canonicalSignature() const
{
    return SnapshotToken::computeSignature(role, name, actions);
}

bool SnapshotElementIdentity::matches(std::string_view expectedSignature) const
{
    if (expectedSignature == canonicalSignature())
        return true;
    return !internalSignature.empty() && internalSignature == expectedSignature;
}

namespace SnapshotToken {

std::string formatSnapshotId(std::uint64_t sequence)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "s%08llx", static_cast<unsigned long long>(sequence));
    return buffer;
}

std::string format(std::uint64_t sequence, std::int64_t index)
{
    return formatSnapshotId(sequence) + ":" + std::to_string(index);
}

std::optional<std::uint64_t> parseSnapshotSequence(std::string_view text)
{
    const auto trimmed = TextTrimming::trimmedWhitespaceAndNewlines(text);
    // Only ASCII can pass the digit test below, so nine characters means nine bytes.
    if (Utf8::scalarCount(trimmed) != 9 || trimmed.size() != 9 || trimmed.front() != 's')
        return std::nullopt;
    std::uint64_t sequence = 0;
    for (char digit : std::string_view(trimmed).substr(1)) {
        std::uint64_t value;
        if (digit >= '0' && digit <= '9')
            value = static_cast<std::uint64_t>(digit - '0');
        else if (digit >= 'a' && digit <= 'f')
            value = static_cast<std::uint64_t>(digit - 'a' + 10);
        else
            return std::nullopt;
        sequence = sequence * 16 + value;
    }
    return sequence;
}

std::variant<ParsedElementToken, SnapshotTokenValidationError> parse(std::string_view token)
{
    const auto trimmed = TextTrimming::trimmedWhitespaceAndNewlines(token);
    const auto colon = trimmed.find(':');
    if (colon == std::string::npos)
        return formatError(token);
    const auto snapshotPart = trimmed.substr(0, colon);
    const std::string_view indexPart = std::string_view(trimmed).substr(colon + 1);
    const auto sequence = parseSnapshotSequence(snapshotPart);
    if (!sequence)
        return formatError(token);
    if (indexPart.empty() || !std::all_of(indexPart.begin(), indexPart.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return indexError(token);
    std::int64_t index = 0;
    auto [end, error] = std::from_chars(indexPart.data(), indexPart.data() + indexPart.size(), index);
    if (error != std::errc() || end != indexPart.data() + indexPart.size())
        return indexError(token);
    return ParsedElementToken{snapshotPart, *sequence, index, trimmed};
}

std::string computeSignature(std::string_view role, std::string_view name, const std::vector<std::string>& actions)
{
    std::vector<std::string> normalized;
    for (const auto& action : actions) {
        auto text = TextTrimming::asciiLowercased(TextTrimming::trimmedWhitespaceAndNewlines(action));
        if (!text.empty())
            normalized.push_back(std::move(text));
    }
    // std::string compares as unsigned bytes through char_traits<char>, which is the UTF-8 order.
    std::stable_sort(normalized.begin(), normalized.end());
    normalized.erase(std::unique(normalized.begin(), normalized.end()), normalized.end());
    std::string actionsPart;
    for (std::size_t position = 0; position < normalized.size(); ++position)
        actionsPart += (position ? "," : "") + normalized[position];
    return TextTrimming::asciiLowercased(TextTrimming::trimmedWhitespaceAndNewlines(role)) + "|"
        + TextTrimming::asciiLowercased(collapsedWhitespace(name)) + "|" + actionsPart;
}

std::optional<std::string> snapshotMismatchReason(std::string_view providedId, std::string_view latestId)
{
    if (providedId == latestId)
        return std::nullopt;
    const auto provided = parseSnapshotSequence(providedId);
    const auto latest = parseSnapshotSequence(latestId);
    if (provided && latest) {
        if (*provided == *latest)
            return std::nullopt;
        return *provided < *latest ? "snapshot_superseded" : "snapshot_expired_or_unknown";
    }
    if (provided || latest)
        return "snapshot_expired_or_unknown";
    return "snapshot_superseded";
}

std::optional<SnapshotTokenValidationError> validateTarget(const ElementTargetCheck& target)
{
    auto claim = claimedSnapshot(target.elementToken, target.requestedSnapshotId);
    if (auto* error = std::get_if<SnapshotTokenValidationError>(&claim))
        return *error;
    const auto& [token, provided] = std::get<ClaimedSnapshot>(claim);
    const std::string index = std::to_string(target.requestedIndex);
    if (token && token->index != target.requestedIndex)
        return SnapshotTokenValidationError{"invalid_argument",
            "element_token '" + *target.elementToken + "' index " + std::to_string(token->index) + " does not match elementIndex " + index,
            {}};
    const auto expected = nonBlank(target.expectedSignature);
    const bool strict = token || !target.allowUncached;
    const auto& latest = target.latestSnapshotId;

    if (target.cachedSnapshotExpired && strict)
        return staleTarget("snapshot '" + provided.value_or(target.cachedSnapshotId.value_or("unknown"))
                + "' has expired; call observe to obtain fresh tokens",
            "snapshot_expired_or_unknown", provided, latest, token);
    const auto mismatch = provided && latest ? snapshotMismatchReason(*provided, *latest) : std::nullopt;
    if (mismatch && strict)
        return staleTarget("element target belongs to stale or unknown snapshot '" + *provided + "' (latest is '" + *latest
                + "'); call observe to obtain fresh tokens",
            *mismatch, provided, latest, token);
    if (strict && !target.cachedElement && !expected)
        return staleTarget("element " + index + " requires a fresh snapshot token or cached snapshot; call observe first",
            "snapshot_expired_or_unknown", provided, latest, token);

    if (const auto& current = target.currentElement) {
        if (expected) {
            if (current->matches(*expected))
                return std::nullopt;
            return staleTarget("element " + index + " signature changed since snapshot '" + provided.value_or("cached")
                    + "'; call observe to obtain fresh tokens",
                "element_signature_changed", provided, latest, token);
        }
        if (const auto& cached = target.cachedElement) {
            const bool sameInternal = !cached->internalSignature.empty() && cached->internalSignature == current->internalSignature;
            if (cached->canonicalSignature() == current->canonicalSignature() || sameInternal)
                return std::nullopt;
            return staleTarget("element " + index + " changed since the last snapshot; call observe to obtain fresh tokens",
                "element_signature_changed", provided ? provided : target.cachedSnapshotId, latest, token);
        }
        return std::nullopt;
    }
    if (strict)
        return staleTarget("element " + index + " is no longer present in the current window; call observe to obtain fresh tokens",
            "element_missing", provided, latest, token);
    return SnapshotTokenValidationError{"element_not_found", "no element " + index, {}};
}

std::variant<Point, SnapshotTokenValidationError> validatePerceptionTarget(const PerceptionTargetCheck& target)
{
    if (!target.allowPerceptionTarget)
        return SnapshotTokenValidationError{"action_not_supported",
            "OCR perception targets are only supported for click, right_click, double_click, and move_cursor actions", {}};
    auto claim = claimedSnapshot(target.elementToken, target.requestedSnapshotId);
    if (auto* error = std::get_if<SnapshotTokenValidationError>(&claim))
        return *error;
    const auto& [token, provided] = std::get<ClaimedSnapshot>(claim);
    const auto& latest = target.latestSnapshotId;

    if (target.cachedSnapshotExpired)
        return staleTarget("perception snapshot '" + provided.value_or("unknown") + "' has expired; call observe to obtain fresh tokens",
            "snapshot_expired_or_unknown", provided, latest, token);
    if (provided && latest) {
        if (auto reason = snapshotMismatchReason(*provided, *latest))
            return staleTarget("perception target belongs to stale or unknown snapshot '" + *provided + "' (latest is '" + *latest
                    + "'); call observe to obtain fresh tokens",
                *reason, provided, latest, token);
    }
    const auto& bounds = target.targetBounds;
    const bool usableBounds = bounds && std::isfinite(bounds->origin.x) && std::isfinite(bounds->origin.y)
        && std::isfinite(bounds->size.width) && std::isfinite(bounds->size.height) && bounds->size.width > 0 && bounds->size.height > 0;
    if (!usableBounds)
        return SnapshotTokenValidationError{"invalid_argument", "perception target requires valid positive window-local bounds", {}};
    const auto& window = target.windowSize;
    if (!(window.width > 0 && window.height > 0))
        return staleTarget("target window has empty bounds; call observe to obtain fresh tokens", "element_bounds_out_of_window", provided,
            latest, token);
    const Point centre{bounds->origin.x + bounds->size.width / 2, bounds->origin.y + bounds->size.height / 2};
    if (centre.x >= 0 && centre.x < window.width && centre.y >= 0 && centre.y < window.height)
        return centre;
    return staleTarget("perception target center (" + roundedNumber(centre.x) + ", " + roundedNumber(centre.y)
            + ") is outside current window bounds (" + roundedNumber(window.width) + "x" + roundedNumber(window.height)
            + "); call observe to obtain fresh tokens",
        "element_bounds_out_of_window", provided, latest, token);
}

} // namespace SnapshotToken

} // namespace orvane
