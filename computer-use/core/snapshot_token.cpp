#include "snapshot_token.hpp"

#include "text_trimming.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <charconv>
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

} // namespace SnapshotToken

} // namespace orvane
