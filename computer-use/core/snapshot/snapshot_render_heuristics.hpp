#pragma once
// The one-line rendering of an accessibility element and the decisions that shape the tree
// around it: which name an element shows, how its role is spelled, which actions are worth
// mentioning, which anonymous containers disappear, which elements hide their children, and
// how a long browser tab strip is cut down. Pure functions of a SnapshotRenderNode; safe on
// any thread.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The attributes of one element, as the tree renderer read them.
struct SnapshotRenderNode {
    std::string role;
    std::optional<std::string> roleDescription;
    std::optional<std::string> title;
    std::optional<std::string> label;
    std::optional<std::string> linkText;
    std::optional<std::string> value;
    std::optional<std::string> placeholder;
    std::optional<std::string> url;
    std::vector<std::string> traits;
    std::vector<std::string> rawActions;
    int childCount = 0;
    std::optional<std::string> summary;
    std::optional<std::string> rowSummary;
    std::optional<int> webAreaDepth;

    bool operator==(const SnapshotRenderNode&) const = default;
};

struct SnapshotTabStripCompaction {
    std::set<std::size_t> retainedIndexes;
    int omittedCount = 0;
    bool operator==(const SnapshotTabStripCompaction&) const = default;
};

namespace SnapshotRenderHeuristics {

// Roles whose line already describes their content, so their children are not shown.
inline constexpr std::string_view compactControlRoles[] = {"AXButton", "AXCheckBox", "AXComboBox", "AXDisclosureTriangle", "AXHeading",
    "AXMenuItem", "AXPopUpButton", "AXRadioButton", "AXStaticText", "AXTab"};

std::optional<std::string> displayName(const SnapshotRenderNode& node);
std::string roleText(const SnapshotRenderNode& node);
std::vector<std::string> meaningfulActions(const std::vector<std::string>& actions, std::string_view role);
std::string prettyAction(std::string_view action);
std::string splitCamelCase(std::string_view text);
// Line feeds, then carriage returns, become single spaces; nothing is trimmed.
std::string sanitize(std::string_view text);
std::optional<std::string> formattedValueSegment(std::string_view roleText, const std::optional<std::string>& name,
    const std::optional<std::string>& value);
std::string line(std::int64_t index, const SnapshotRenderNode& node);
bool shouldElide(const SnapshotRenderNode& node);
bool shouldSuppressChildren(const SnapshotRenderNode& node);
bool shouldProbeSecureTextMetadata(std::string_view role);
bool supportsAttribute(std::string_view name, const std::optional<std::vector<std::string>>& advertisedAttributes);
bool isBrowserTabStripContainer(const SnapshotRenderNode& node);
bool isSelectedBrowserTab(const SnapshotRenderNode& node);
std::optional<SnapshotTabStripCompaction> tabStripCompaction(const SnapshotRenderNode& parent,
    const std::vector<SnapshotRenderNode>& children);

} // namespace SnapshotRenderHeuristics

} // namespace orvane
