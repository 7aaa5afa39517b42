#include "core/snapshot/wait_condition.hpp"

#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/support/unicode_case.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace orvane {

namespace {

constexpr std::array<std::pair<WaitCondition::Kind, const char*>, 6> kindNames = {{
    {WaitCondition::Kind::appears, "appears"},
    {WaitCondition::Kind::disappears, "disappears"},
    {WaitCondition::Kind::enabled, "enabled"},
    {WaitCondition::Kind::value, "value"},
    {WaitCondition::Kind::windowTitle, "windowTitle"},
    {WaitCondition::Kind::stable, "stable"},
}};

std::chrono::milliseconds milliseconds(const JSONParams& params, const std::string& key, std::chrono::milliseconds fallback,
    std::chrono::milliseconds minimum, std::chrono::milliseconds maximum)
{
    const auto value = optionalWholeNumberInRange(params, key, minimum.count(), maximum.count());
    return value ? std::chrono::milliseconds(*value) : fallback;
}

bool isElementCondition(WaitCondition::Kind kind)
{
    return kind != WaitCondition::Kind::windowTitle && kind != WaitCondition::Kind::stable;
}

bool isDisabled(const ElementRecord& record)
{
    return std::find(record.traits.begin(), record.traits.end(), "disabled") != record.traits.end();
}

bool valueMatches(const ElementRecord& record, const std::string& expected, bool exact)
{
    if (!record.value)
        return false;
    if (exact)
        return UnicodeCase::equalsIgnoringCase(*record.value, expected);
    return UnicodeCase::lowercased(*record.value).find(UnicodeCase::lowercased(expected)) != std::string::npos;
}

} // namespace

std::string WaitCondition::kindName(Kind kind)
{
    for (const auto& [candidate, name] : kindNames) {
        if (candidate == kind)
            return name;
    }
    return "appears";
}

WaitCondition WaitCondition::fromParams(const JSONParams& params)
{
    WaitCondition condition;
    const auto name = optionalString(params, "condition");
    const auto kind = std::find_if(kindNames.begin(), kindNames.end(), [&](const auto& entry) { return name == entry.second; });
    if (kind == kindNames.end())
        throw ProviderError::coded("invalid_argument",
            "condition must be one of 'appears', 'disappears', 'enabled', 'value', 'windowTitle', 'stable'");
    condition.kind = kind->first;
    condition.timeout = milliseconds(params, "timeoutMs", defaultTimeout, std::chrono::milliseconds(0), maxTimeout);
    condition.stableFor = milliseconds(params, "stableMs", defaultStableFor, std::chrono::milliseconds(1), maxStableFor);
    if (isElementCondition(condition.kind))
        condition.query = ElementQuery::fromParams(params);
    if (condition.kind == Kind::value) {
        const auto expected = optionalString(params, "expectedValue");
        if (!expected)
            throw ProviderError::coded("invalid_argument", "the value condition needs expectedValue");
        condition.expected = *expected;
    }
    if (condition.kind == Kind::windowTitle) {
        const auto title = optionalString(params, "title");
        if (!title || title->empty())
            throw ProviderError::coded("invalid_argument", "the windowTitle condition needs a title");
        condition.expected = *title;
    }
    return condition;
}

std::string WaitCondition::description() const
{
    std::string text = kindName(kind);
    std::vector<std::string> parts;
    if (query) {
        for (const auto& [key, value] : {std::pair{"role", &query->role}, std::pair{"name", &query->name},
                 std::pair{"value", &query->value}, std::pair{"text", &query->text}}) {
            if (*value)
                parts.push_back(std::string(key) + " '" + **value + "'");
        }
    }
    if (kind == Kind::value)
        parts.push_back("expectedValue '" + expected + "'");
    if (kind == Kind::windowTitle)
        parts.push_back("title '" + expected + "'");
    if (kind == Kind::stable)
        parts.push_back("for " + std::to_string(stableFor.count()) + " ms");
    for (std::size_t position = 0; position < parts.size(); ++position)
        text += (position == 0 ? " (" : ", ") + parts[position];
    return parts.empty() ? text : text + ")";
}

namespace WaitConditions {

bool holds(const WaitCondition& condition, const Snapshot& snapshot, Progress& progress, std::chrono::steady_clock::time_point now,
    std::vector<ElementMatch>& matches)
{
    using Kind = WaitCondition::Kind;
    const bool changed = !progress.lastTreeText || *progress.lastTreeText != snapshot.treeText;
    if (changed) {
        progress.lastTreeText = snapshot.treeText;
        progress.unchangedSince = now;
    }
    matches.clear();
    if (condition.kind == Kind::stable)
        return !changed && now - progress.unchangedSince >= condition.stableFor;
    if (!condition.query)
        return false;
    matches = ElementQueries::matching(snapshot, *condition.query);
    switch (condition.kind) {
    case Kind::appears:
        return !matches.empty();
    case Kind::disappears:
        return matches.empty();
    case Kind::enabled:
        return std::any_of(matches.begin(), matches.end(), [](const ElementMatch& match) { return !isDisabled(*match.record); });
    case Kind::value:
        return std::any_of(matches.begin(), matches.end(),
            [&](const ElementMatch& match) { return valueMatches(*match.record, condition.expected, condition.query->exact); });
    case Kind::windowTitle:
    case Kind::stable:
        break;
    }
    return false;
}

} // namespace WaitConditions

} // namespace orvane
