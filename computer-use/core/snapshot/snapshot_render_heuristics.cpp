#include "core/snapshot/snapshot_render_heuristics.hpp"

#include "core/support/unicode_case.hpp"
#include "core/support/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace orvane::SnapshotRenderHeuristics {

namespace {

// The sanitized text when it is non-empty.
std::optional<std::string> nonEmptySanitized(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    auto sanitized = sanitize(*text);
    if (sanitized.empty())
        return std::nullopt;
    return sanitized;
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> candidates)
{
    return std::find(candidates.begin(), candidates.end(), text) != candidates.end();
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t position = text.find(from); position != std::string::npos; position = text.find(from, position + to.size()))
        text.replace(position, from.size(), to);
}

std::string markdownEscaped(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '[' || c == ']')
            escaped += std::string("\\") + c;
        else
            escaped += c;
    }
    return escaped;
}

// An optional sign and decimal digits whose value fits a signed 64-bit integer.
bool isDecimalInteger(std::string_view text)
{
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || negative))
        digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size())
        return false;
    const std::uint64_t largestPositive = static_cast<std::uint64_t>(INT64_MAX);
    return negative ? magnitude <= largestPositive + 1 : magnitude <= largestPositive;
}

bool isCompactControlRole(std::string_view role)
{
    return std::find(std::begin(compactControlRoles), std::end(compactControlRoles), role) != std::end(compactControlRoles);
}

} // namespace

std::string sanitize(std::string_view text)
{
    std::string sanitized(text);
    std::replace(sanitized.begin(), sanitized.end(), '\n', ' ');
    std::replace(sanitized.begin(), sanitized.end(), '\r', ' ');
    return sanitized;
}

std::optional<std::string> displayName(const SnapshotRenderNode& node)
{
    if (auto title = nonEmptySanitized(node.title))
        return title;
    if (node.role == "AXLink") {
        if (auto url = nonEmptySanitized(node.url)) {
            const auto& text = node.linkText ? node.linkText : node.label ? node.label : node.value;
            if (auto linkText = nonEmptySanitized(text))
                return "[" + markdownEscaped(*linkText) + "](" + *url + ")";
        }
    }
    if (node.role == "AXWebArea") {
        if (auto label = nonEmptySanitized(node.label))
            return label;
        return nonEmptySanitized(node.value);
    }
    if (isOneOf(node.role, {"AXRow", "AXCell", "AXOutlineRow"}))
        return nonEmptySanitized(node.rowSummary);
    return nonEmptySanitized(node.label);
}

std::string splitCamelCase(std::string_view text)
{
    const auto scalars = Utf8::decode(text);
    std::u32string split;
    for (char32_t scalar : scalars) {
        if (!split.empty() && UnicodeCase::isUppercase(scalar))
            split.push_back(U' ');
        split.push_back(scalar);
    }
    return Utf8::encode(split);
}

std::string roleText(const SnapshotRenderNode& node)
{
    if (node.role == "AXGroup" || node.role == "AXUnknown")
        return "container";
    if (node.role == "AXLink")
        return "link";
    if (node.role == "AXWebArea")
        return nonEmptySanitized(node.roleDescription).value_or("html content");
    if (node.role == "AXMenuBarItem")
        return "";
    if (auto description = nonEmptySanitized(node.roleDescription))
        return UnicodeCase::lowercased(*description);
    if (node.role.starts_with("AX"))
        return UnicodeCase::lowercased(splitCamelCase(std::string_view(node.role).substr(2)));
    return node.role;
}

std::string prettyAction(std::string_view action)
{
    if (action == "AXZoomWindow")
        return "zoom the window";
    std::string text(action.starts_with("AX") ? action.substr(2) : action);
    replaceAll(text, "ByPage", "");
    return UnicodeCase::lowercased(splitCamelCase(text));
}

std::vector<std::string> meaningfulActions(const std::vector<std::string>& actions, std::string_view role)
{
    const bool isMenu = role == "AXMenu" || role == "AXMenuItem";
    const bool dropsHorizontalScroll = role == "AXScrollArea" && std::any_of(actions.begin(), actions.end(), [](const std::string& action) {
        return action == "AXScrollUpByPage" || action == "AXScrollDownByPage";
    });
    std::vector<std::string> kept;
    for (const auto& action : actions) {
        if (isOneOf(action, {"AXPress", "AXShowDefaultUI", "AXShowAlternateUI", "AXShowMenu", "AXScrollToVisible", "AXConfirm", "AXRaise"}))
            continue;
        if (isMenu && (action == "AXCancel" || action == "AXPick"))
            continue;
        if (dropsHorizontalScroll && (action == "AXScrollLeftByPage" || action == "AXScrollRightByPage"))
            continue;
        kept.push_back(action);
    }
    return kept;
}

std::optional<std::string> formattedValueSegment(std::string_view roleText, const std::optional<std::string>& name,
    const std::optional<std::string>& value)
{
    auto sanitized = nonEmptySanitized(value);
    if (!sanitized || sanitized == name)
        return std::nullopt;
    if (roleText == "heading" && isDecimalInteger(*sanitized))
        return std::nullopt;
    if (isOneOf(roleText, {"text", "text entry area", "scroll bar", "value indicator"}))
        return " " + *sanitized;
    return ", Value: " + *sanitized;
}

std::string line(std::int64_t index, const SnapshotRenderNode& node)
{
    const auto name = displayName(node);
    const auto role = roleText(node);
    const auto actions = meaningfulActions(node.rawActions, node.role);

    std::string text = std::to_string(index);
    if (!role.empty())
        text += " " + role;
    if (!node.traits.empty()) {
        text += " (";
        for (std::size_t position = 0; position < node.traits.size(); ++position)
            text += (position ? ", " : "") + node.traits[position];
        text += ")";
    }
    if (name)
        text += " " + *name;
    const auto label = nonEmptySanitized(node.label);
    if (node.role != "AXLink" && label && label != name)
        text += ", Description: " + *label;
    if (auto value = formattedValueSegment(role, name, node.value))
        text += *value;
    const auto placeholder = nonEmptySanitized(node.placeholder);
    if (placeholder && placeholder != name && placeholder != node.value) {
        const bool hasValue = nonEmptySanitized(node.value).has_value();
        text += (name || hasValue) ? ", Placeholder: " : " Placeholder: ";
        text += *placeholder;
    }
    const auto summary = nonEmptySanitized(node.summary);
    const auto rowSummary = nonEmptySanitized(node.rowSummary);
    if (summary && summary != name)
        text += ", Text: " + *summary;
    else if (rowSummary && rowSummary != name)
        text += ", Text: " + *rowSummary;
    if (!actions.empty()) {
        text += ", Secondary Actions: ";
        for (std::size_t position = 0; position < actions.size(); ++position)
            text += (position ? ", " : "") + prettyAction(actions[position]);
    }
    return text;
}

bool shouldElide(const SnapshotRenderNode& node)
{
    if (node.role != "AXGroup" && node.role != "AXUnknown")
        return false;
    if (displayName(node) || !node.traits.empty() || !meaningfulActions(node.rawActions, node.role).empty()
        || nonEmptySanitized(node.summary))
        return false;
    return !node.webAreaDepth || node.childCount < 2;
}

bool shouldSuppressChildren(const SnapshotRenderNode& node)
{
    if (node.role == "AXMenuBarItem")
        return true;
    const auto name = displayName(node);
    if (node.role == "AXLink" && name && name->starts_with("["))
        return true;
    if (!name && !nonEmptySanitized(node.value) && !nonEmptySanitized(node.summary))
        return false;
    return isCompactControlRole(node.role);
}

bool shouldProbeSecureTextMetadata(std::string_view role)
{
    const auto lowered = UnicodeCase::lowercased(role);
    for (std::string_view word : {"text", "field", "password", "search", "combo"}) {
        if (lowered.find(word) != std::string::npos)
            return true;
    }
    return false;
}

bool supportsAttribute(std::string_view name, const std::optional<std::vector<std::string>>& advertisedAttributes)
{
    return !advertisedAttributes
        || std::find(advertisedAttributes->begin(), advertisedAttributes->end(), name) != advertisedAttributes->end();
}

bool isBrowserTabStripContainer(const SnapshotRenderNode& node)
{
    if (roleText(node) == "scroll area")
        return true;
    for (const auto* text : {&node.roleDescription, &node.title, &node.label}) {
        if (*text && UnicodeCase::lowercased(sanitize(**text)) == "tab bar")
            return true;
    }
    return false;
}

bool isSelectedBrowserTab(const SnapshotRenderNode& node)
{
    return std::find(node.traits.begin(), node.traits.end(), "selected") != node.traits.end() || (node.value && sanitize(*node.value) == "1");
}

std::optional<SnapshotTabStripCompaction> tabStripCompaction(const SnapshotRenderNode& parent, const std::vector<SnapshotRenderNode>& children)
{
    if (!isBrowserTabStripContainer(parent))
        return std::nullopt;
    std::vector<std::size_t> tabs;
    for (std::size_t position = 0; position < children.size(); ++position) {
        const auto& child = children[position];
        if (child.role == "AXTab" || (child.roleDescription && UnicodeCase::lowercased(sanitize(*child.roleDescription)) == "tab"))
            tabs.push_back(position);
    }
    if (tabs.size() < 10)
        return std::nullopt;
    std::set<std::size_t> selected;
    for (std::size_t position : tabs) {
        if (isSelectedBrowserTab(children[position]))
            selected.insert(position);
    }
    if (selected.empty() || selected.size() == tabs.size())
        return std::nullopt;
    SnapshotTabStripCompaction compaction;
    for (std::size_t position = 0; position < children.size(); ++position) {
        const bool isTab = std::find(tabs.begin(), tabs.end(), position) != tabs.end();
        if (!isTab || selected.contains(position))
            compaction.retainedIndexes.insert(position);
    }
    compaction.omittedCount = static_cast<int>(tabs.size() - selected.size());
    return compaction;
}

} // namespace orvane::SnapshotRenderHeuristics
