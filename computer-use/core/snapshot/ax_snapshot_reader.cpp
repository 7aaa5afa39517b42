#include "core/snapshot/ax_snapshot_reader.hpp"

#include "core/accessibility/accessibility_attributes.hpp"
#include "core/protocol/provider_constants.hpp"
#include "core/snapshot/snapshot_render_heuristics.hpp"
#include "core/support/unicode_case.hpp"
#include "core/support/utf8.hpp"

#include <algorithm>

namespace orvane {

namespace {

constexpr std::size_t snippetMaximumScalars = 80;

} // namespace

AXSnapshotReader::ElementCache& AXSnapshotReader::cache(const Element& element)
{
    auto [entry, inserted] = elementsByHash_.try_emplace(element);
    if (inserted)
        entry->second.element = element;
    return entry->second;
}

std::optional<AccessibilityValue> AXSnapshotReader::copyAttribute(const Element& element, std::string_view name)
{
    auto& elementCache = cache(element);
    auto& attributes = elementCache.attributes;
    if (auto cached = std::find_if(attributes.begin(), attributes.end(), [name](const auto& entry) { return entry.first == name; });
        cached != attributes.end())
        return cached->second.value;
    if (!elementCache.loadedAttributeNames) {
        elementCache.loadedAttributeNames = true;
        auto names = service_.copyAttributeNames(element);
        if (names.result == AccessibilityResult::success && names.value)
            elementCache.advertisedAttributes = std::move(names.value);
    }
    auto& entry = attributes.emplace_back(std::string(name), CachedAttribute{}).second;
    if (!SnapshotRenderHeuristics::supportsAttribute(name, elementCache.advertisedAttributes))
        return std::nullopt;
    auto reply = service_.copyAttributeValue(element, name);
    if (reply.result == AccessibilityResult::success && reply.value)
        entry.value = std::move(reply.value);
    // Every element that answers has a role, and its children can be listed where it has any.
    else if (reply.result == AccessibilityResult::failure && (name == "AXRole" || name == "AXChildren") && !elementCache.unread) {
        elementCache.unread = true;
        ++unreadElements_;
    }
    return entry.value;
}

std::optional<std::string> AXSnapshotReader::stringAttribute(const Element& element, std::string_view name)
{
    auto value = copyAttribute(element, name);
    return value ? AccessibilityAttributes::stringFromValue(*value) : std::nullopt;
}

std::optional<ElementList> AXSnapshotReader::elementsAttribute(const Element& element, std::string_view name)
{
    auto value = copyAttribute(element, name);
    return value ? AccessibilityAttributes::elementsFromValue(*value) : std::nullopt;
}

const std::vector<std::string>& AXSnapshotReader::actions(const Element& element)
{
    auto& elementCache = cache(element);
    if (!elementCache.actions) {
        auto names = service_.copyActionNames(element);
        if (names.result == AccessibilityResult::success && names.value)
            elementCache.actions = std::move(*names.value);
        else
            elementCache.actions.emplace();
    }
    return *elementCache.actions;
}

std::optional<Rect> AXSnapshotReader::absoluteFrame(const Element& element)
{
    auto position = copyAttribute(element, "AXPosition");
    if (!position)
        return std::nullopt;
    return AccessibilityAttributes::frameFromValues(position, copyAttribute(element, "AXSize"));
}

bool AXSnapshotReader::isValueSettable(ElementCache& elementCache)
{
    if (!elementCache.valueSettable) {
        auto reply = service_.isAttributeSettable(elementCache.element, "AXValue");
        elementCache.valueSettable = reply.result == AccessibilityResult::success && reply.value.value_or(false);
    }
    return *elementCache.valueSettable;
}

std::vector<std::string> AXSnapshotReader::traits(const Element& element, std::string_view role)
{
    auto isBool = [&](std::string_view name, bool expected) {
        auto value = copyAttribute(element, name);
        const auto* flag = value ? std::get_if<bool>(&*value) : nullptr;
        return flag && *flag == expected;
    };
    std::vector<std::string> words;
    if (isBool("AXSelected", true))
        words.push_back("selected");
    if (isBool("AXExpanded", true))
        words.push_back("expanded");
    if (isBool("AXEnabled", false))
        words.push_back("disabled");
    const auto& settableRoles = ProviderConstants::valueSettableRoles;
    if (std::find(settableRoles.begin(), settableRoles.end(), role) != settableRoles.end() && isValueSettable(cache(element)))
        words.push_back("settable");
    return words;
}

std::optional<int> AXSnapshotReader::webAreaDepth(std::string_view role, const ElementList& ancestors)
{
    if (role == "AXWebArea")
        return 0;
    for (std::size_t position = 0; position < ancestors.size(); ++position) {
        if (stringAttribute(ancestors[position], "AXRole") == "AXWebArea")
            return static_cast<int>(ancestors.size() - position);
    }
    return std::nullopt;
}

bool AXSnapshotReader::isSecureTextElement(const Element& element, std::string_view role)
{
    if (!SnapshotRenderHeuristics::shouldProbeSecureTextMetadata(role))
        return false;
    auto placeholder = stringAttribute(element, "AXPlaceholderValue");
    if (!placeholder)
        placeholder = stringAttribute(element, "AXPlaceholder");
    std::string joined(role);
    for (const auto& part :
        {stringAttribute(element, "AXSubrole"), stringAttribute(element, "AXTitle"), stringAttribute(element, "AXDescription"), placeholder})
        joined += " " + part.value_or("");
    const auto lowered = UnicodeCase::lowercased(joined);
    for (std::string_view word : {"secure", "password", "passcode", "verification code", "one-time code"}) {
        if (lowered.find(word) != std::string::npos)
            return true;
    }
    return false;
}

std::vector<std::string> AXSnapshotReader::descendantTextSnippets(const Element& element, std::size_t limit, int maxDepth)
{
    std::vector<std::string> snippets;
    std::set<std::string> taken;
    collectSnippets(element, 0, limit, maxDepth, snippets, taken);
    return snippets;
}

void AXSnapshotReader::collectSnippets(const Element& element, int depth, std::size_t limit, int maxDepth,
    std::vector<std::string>& snippets, std::set<std::string>& taken)
{
    if (snippets.size() >= limit || depth > maxDepth)
        return;
    const auto role = stringAttribute(element, "AXRole").value_or("");
    if (role == "AXStaticText" || role == "AXLink") {
        for (std::string_view name : {"AXValue", "AXTitle", "AXDescription"}) {
            auto text = stringAttribute(element, name);
            if (!text)
                continue;
            std::replace(text->begin(), text->end(), '\n', ' ');
            std::replace(text->begin(), text->end(), '\r', ' ');
            if (Utf8::scalarCount(*text) > snippetMaximumScalars) {
                auto scalars = Utf8::decode(*text);
                scalars.resize(snippetMaximumScalars);
                text = Utf8::encode(scalars) + "...";
            }
            if (text->empty() || taken.contains(*text))
                continue;
            taken.insert(*text);
            snippets.push_back(std::move(*text));
            if (snippets.size() >= limit)
                return;
        }
    }
    for (const auto& child : elementsAttribute(element, "AXChildren").value_or(ElementList{})) {
        if (snippets.size() >= limit)
            return;
        collectSnippets(child, depth + 1, limit, maxDepth, snippets, taken);
    }
}

AXSnapshotReader::PlainTextSubtree AXSnapshotReader::isPlainTextSubtree(const Element& element, int maxDepth)
{
    PlainTextSubtree answer;
    answer.isPlainText = visitPlainText(element, 0, maxDepth, answer.sawText);
    return answer;
}

bool AXSnapshotReader::visitPlainText(const Element& element, int depth, int maxDepth, bool& sawText)
{
    if (depth > maxDepth)
        return false;
    const auto role = stringAttribute(element, "AXRole").value_or("AXUnknown");
    static constexpr std::string_view allowedRoles[] = {"AXGroup", "AXUnknown", "AXStaticText", "AXLink", "AXImage"};
    if (std::find(std::begin(allowedRoles), std::end(allowedRoles), role) == std::end(allowedRoles))
        return false;
    if (role == "AXStaticText" || role == "AXLink")
        sawText = true;
    if (!SnapshotRenderHeuristics::meaningfulActions(actions(element), role).empty())
        return false;
    for (const auto& child : elementsAttribute(element, "AXChildren").value_or(ElementList{})) {
        if (!visitPlainText(child, depth + 1, maxDepth, sawText))
            return false;
    }
    return true;
}

} // namespace orvane
