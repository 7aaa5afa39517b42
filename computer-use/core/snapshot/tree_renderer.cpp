#include "core/snapshot/tree_renderer.hpp"

#include "core/accessibility/accessibility_attributes.hpp"
#include "core/support/utf8.hpp"

#include <algorithm>
#include <charconv>

namespace orvane {

namespace {

constexpr std::string_view redactedValue = "[redacted]";
constexpr char32_t signatureSeparator = U'\u001F';

std::string joined(const std::vector<std::string>& texts, std::string_view separator)
{
    std::string text;
    for (std::size_t position = 0; position < texts.size(); ++position)
        text += (position ? std::string(separator) : std::string()) + texts[position];
    return text;
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> candidates)
{
    return std::find(candidates.begin(), candidates.end(), text) != candidates.end();
}

std::string signatureOf(const SnapshotRenderNode& node, const std::vector<std::string>& meaningful)
{
    const std::string separator = Utf8::encode(std::u32string(1, signatureSeparator));
    return joined({node.role, node.roleDescription.value_or(""), node.title.value_or(""), node.label.value_or(""),
                      node.linkText.value_or(""), node.url.value_or(""), joined(meaningful, ",")},
        separator);
}

// The remainder of a line after exactly `depth` tabs, when it starts with an index, a space
// and the role text "tab" followed by the end, a trait list or another segment.
std::optional<std::string_view> tabLineRemainder(std::string_view line, int depth)
{
    const auto tabs = static_cast<std::size_t>(depth);
    if (line.size() < tabs || line.substr(0, tabs).find_first_not_of('\t') != std::string_view::npos)
        return std::nullopt;
    auto remainder = line.substr(tabs);
    if (!remainder.empty() && remainder.front() == '\t')
        return std::nullopt;
    std::size_t digits = 0;
    while (digits < remainder.size() && remainder[digits] >= '0' && remainder[digits] <= '9')
        ++digits;
    if (digits == 0 || remainder.substr(digits, 4) != " tab")
        return std::nullopt;
    auto rest = remainder.substr(digits + 4);
    if (rest.empty() || rest.starts_with(" (") || rest.starts_with(","))
        return remainder;
    return std::nullopt;
}

std::string omittedTabsLine(int depth, int count)
{
    return std::string(static_cast<std::size_t>(depth), '\t') + "... " + std::to_string(count) + " inactive browser tabs omitted";
}

} // namespace

TreeRenderer::TreeRenderer(AccessibilityService& service, Rect windowBounds, std::optional<Element> focused, bool compactBrowserTabs)
    : windowBounds_(windowBounds), focused_(std::move(focused)), compactBrowserTabs_(compactBrowserTabs), reader_(service)
{
}

std::unique_ptr<AccessibilityPrefetch> TreeRenderer::prefetchWindow(AccessibilityService& service, const Element& window)
{
    return service.prefetchSubtree(window, SubtreePrefetchLimits{maxNodes, maxDepth, maxVisibleRows});
}

void TreeRenderer::renderWindow(const Element& window, SubtreeFetch fetch)
{
    const auto prefetch = fetch == SubtreeFetch::fetch ? prefetchWindow(reader_.service(), window) : nullptr;
    render(window, 0, {});
}

ElementList TreeRenderer::childrenToVisit(const Element& element, std::string_view role)
{
    if (isOneOf(role, {"AXBrowser", "AXList", "AXOutline", "AXTable"})) {
        auto rows = reader_.elementsAttribute(element, "AXRows");
        if (rows && !rows->empty()) {
            ElementList visible;
            if (auto frame = reader_.absoluteFrame(element)) {
                for (const auto& row : *rows) {
                    auto rowFrame = reader_.absoluteFrame(row);
                    if (rowFrame && rowFrame->intersects(*frame))
                        visible.push_back(row);
                }
            }
            if (visible.empty())
                visible = std::move(*rows);
            if (visible.size() > static_cast<std::size_t>(maxVisibleRows))
                visible.resize(maxVisibleRows);
            return visible;
        }
    }
    return reader_.elementsAttribute(element, "AXChildren").value_or(ElementList{});
}

std::optional<std::string> TreeRenderer::displayedValue(const Element& element, std::string_view role)
{
    if (reader_.isSecureTextElement(element, role))
        return std::string(redactedValue);
    if (auto text = reader_.stringAttribute(element, "AXValue"))
        return text;
    auto value = reader_.copyAttribute(element, "AXValue");
    return value ? AccessibilityAttributes::numberTextFromValue(*value) : std::nullopt;
}

std::optional<std::string> TreeRenderer::summaryOf(const Element& element)
{
    const auto plainText = reader_.isPlainTextSubtree(element, plainTextMaxDepth);
    if (!plainText.isPlainText || !plainText.sawText)
        return std::nullopt;
    const auto snippets = reader_.descendantTextSnippets(element, summarySnippetLimit, plainTextMaxDepth);
    if (snippets.size() < 2)
        return std::nullopt;
    auto text = joined(snippets, " ");
    if (Utf8::scalarCount(text) > static_cast<std::size_t>(summaryMaximumScalars))
        return std::nullopt;
    return text;
}

void TreeRenderer::render(const Element& element, int depth, const ElementList& ancestors)
{
    if (nextIndex_ > maxNodes - 1) {
        truncated_ = true;
        return;
    }
    if (depth > maxDepth - 1) {
        truncated_ = true;
        maxDepthReached_ = true;
        return;
    }
    if (std::find(ancestors.begin(), ancestors.end(), element) != ancestors.end())
        return;

    SnapshotRenderNode node;
    node.role = reader_.stringAttribute(element, "AXRole").value_or("AXUnknown");
    const auto children = childrenToVisit(element, node.role);
    node.value = displayedValue(element, node.role);
    node.placeholder = reader_.stringAttribute(element, "AXPlaceholderValue");
    if (!node.placeholder)
        node.placeholder = reader_.stringAttribute(element, "AXPlaceholder");
    node.rawActions = reader_.actions(element);
    if (isOneOf(node.role, {"AXRow", "AXCell", "AXOutlineRow"})) {
        auto snippets = reader_.descendantTextSnippets(element, rowSummarySnippetLimit, 3);
        if (!snippets.empty())
            node.rowSummary = joined(snippets, " ");
    }
    node.roleDescription = reader_.stringAttribute(element, "AXRoleDescription");
    node.title = reader_.stringAttribute(element, "AXTitle");
    node.label = reader_.stringAttribute(element, "AXDescription");
    node.url = reader_.stringAttribute(element, "AXURL");
    if (node.role == "AXLink") {
        auto snippets = reader_.descendantTextSnippets(element, linkTextSnippetLimit, 3);
        if (!snippets.empty())
            node.linkText = snippets.front();
    }
    node.childCount = static_cast<int>(children.size());
    const auto firstName = SnapshotRenderHeuristics::displayName(node);

    const auto meaningful = SnapshotRenderHeuristics::meaningfulActions(node.rawActions, node.role);
    const auto frame = reader_.absoluteFrame(element);
    node.traits = reader_.traits(element, node.role);
    node.webAreaDepth = reader_.webAreaDepth(node.role, ancestors);
    if ((node.role == "AXGroup" || node.role == "AXUnknown") && !firstName && meaningful.empty() && node.traits.empty())
        node.summary = summaryOf(element);

    ElementList innerAncestors = ancestors;
    innerAncestors.push_back(element);
    if (SnapshotRenderHeuristics::shouldElide(node)) {
        for (const auto& child : children)
            render(child, depth, innerAncestors);
        return;
    }

    const std::int64_t index = nextIndex_++;
    const auto text = SnapshotRenderHeuristics::line(index, node);
    lines_.push_back(std::string(static_cast<std::size_t>(depth), '\t') + text);
    auto record = std::make_shared<ElementRecord>();
    record->index = index;
    record->element = element;
    record->role = SnapshotRenderHeuristics::roleText(node);
    const auto name = SnapshotRenderHeuristics::displayName(node);
    record->name = name ? *name : node.summary ? *node.summary : node.value ? *node.value : node.placeholder.value_or("");
    record->value = node.value;
    if (frame)
        record->localFrame = frame->relativeTo(windowBounds_.origin);
    record->actions = node.rawActions;
    record->traits = node.traits;
    record->signature = signatureOf(node, meaningful);
    records_[index] = std::move(record);
    if (focused_ && *focused_ == element) {
        focusedElementId_ = index;
        focusedSummary_ = text;
    }

    if (node.summary || SnapshotRenderHeuristics::shouldSuppressChildren(node))
        return;
    if (compactBrowserTabs_) {
        if (auto compaction = tabStripCompaction(node, children)) {
            for (std::size_t position = 0; position < children.size(); ++position) {
                if (compaction->retainedIndexes.contains(position))
                    render(children[position], depth + 1, innerAncestors);
            }
            lines_.push_back(omittedTabsLine(depth + 1, compaction->omittedCount));
            return;
        }
    }
    const std::size_t startLine = lines_.size();
    for (const auto& child : children)
        render(child, depth + 1, innerAncestors);
    if (compactBrowserTabs_)
        compactRenderedBrowserTabs(node, startLine, depth + 1);
}

std::optional<SnapshotTabStripCompaction> TreeRenderer::tabStripCompaction(const SnapshotRenderNode& parent, const ElementList& children)
{
    std::vector<SnapshotRenderNode> nodes;
    nodes.reserve(children.size());
    for (const auto& child : children) {
        SnapshotRenderNode node;
        node.role = reader_.stringAttribute(child, "AXRole").value_or("AXUnknown");
        node.roleDescription = reader_.stringAttribute(child, "AXRoleDescription");
        node.title = reader_.stringAttribute(child, "AXTitle");
        node.label = reader_.stringAttribute(child, "AXDescription");
        node.value = displayedValue(child, node.role);
        node.traits = reader_.traits(child, node.role);
        nodes.push_back(std::move(node));
    }
    return SnapshotRenderHeuristics::tabStripCompaction(parent, nodes);
}

void TreeRenderer::compactRenderedBrowserTabs(const SnapshotRenderNode& parent, std::size_t startLine, int depth)
{
    if (SnapshotRenderHeuristics::roleText(parent) != "scroll area")
        return;
    std::vector<std::size_t> tabLines;
    for (std::size_t position = startLine; position < lines_.size(); ++position) {
        if (tabLineRemainder(lines_[position], depth))
            tabLines.push_back(position);
    }
    if (tabLines.size() < 10)
        return;
    auto isSelected = [this](std::size_t position) {
        return lines_[position].find("(selected") != std::string::npos || lines_[position].find("Value: 1") != std::string::npos;
    };
    if (std::none_of(tabLines.begin(), tabLines.end(), isSelected))
        return;
    int removed = 0;
    for (auto position = tabLines.rbegin(); position != tabLines.rend(); ++position) {
        if (isSelected(*position))
            continue;
        const auto remainder = *tabLineRemainder(lines_[*position], depth);
        const auto digits = remainder.substr(0, remainder.find(' '));
        std::int64_t index = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (error == std::errc() && end == digits.data() + digits.size()) {
            records_.erase(index);
            if (focusedElementId_ == index) {
                focusedElementId_.reset();
                focusedSummary_.reset();
            }
        }
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*position));
        ++removed;
    }
    if (removed > 0)
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(tabLines.front()), omittedTabsLine(depth, removed));
}

} // namespace orvane
