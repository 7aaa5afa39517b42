#pragma once
// TreeRenderer walks one window's accessibility tree depth first and produces the indented
// lines the agent reads, one ElementRecord per line, and the focused element's index and line.
// It bounds the work (1200 elements, 64 levels, 20 visible rows of a table), flattens
// anonymous containers, stops below controls that describe their content, folds plain-text
// containers into one summary, redacts secure text and compacts long browser tab strips.
//
// One renderer per snapshot, used for one renderWindow() call by one thread; all reads go
// through its AXSnapshotReader.

#include "core/snapshot/ax_snapshot_reader.hpp"
#include "core/snapshot/element_record.hpp"
#include "core/snapshot/snapshot_render_heuristics.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class TreeRenderer {
public:
    static constexpr int maxNodes = 1200;
    static constexpr int maxDepth = 64;
    static constexpr int maxVisibleRows = 20;
    static constexpr int rowSummarySnippetLimit = 6;
    static constexpr int linkTextSnippetLimit = 2;
    static constexpr int summarySnippetLimit = 8;
    static constexpr int summaryMaximumScalars = 220;
    static constexpr int plainTextMaxDepth = 4;

    TreeRenderer(AccessibilityService& service, Rect windowBounds, std::optional<Element> focused, bool compactBrowserTabs);

    // Whether renderWindow fetches the window's subtree itself or the caller holds such a fetch.
    enum class SubtreeFetch { fetch, heldByCaller };

    // Fetches a window's subtree within the renderer's limits (a hint: reads answer the same
    // without it); the fetch answers reads while the returned object lives. May be null.
    static std::unique_ptr<AccessibilityPrefetch> prefetchWindow(AccessibilityService& service, const Element& window);
    // Renders the window at depth 0, after fetching its subtree unless the caller holds a fetch.
    void renderWindow(const Element& window, SubtreeFetch fetch = SubtreeFetch::fetch);
    void render(const Element& element, int depth, const ElementList& ancestors);
    std::optional<SnapshotTabStripCompaction> tabStripCompaction(const SnapshotRenderNode& parent, const ElementList& children);
    void compactRenderedBrowserTabs(const SnapshotRenderNode& parent, std::size_t startLine, int depth);

    const std::vector<std::string>& lines() const { return lines_; }
    const ElementRecords& records() const { return records_; }
    const std::optional<std::string>& focusedSummary() const { return focusedSummary_; }
    std::optional<std::int64_t> focusedElementId() const { return focusedElementId_; }
    bool truncated() const { return truncated_; }
    bool maxDepthReached() const { return maxDepthReached_; }
    AXSnapshotReader& reader() { return reader_; }

private:
    ElementList childrenToVisit(const Element& element, std::string_view role);
    // The value as shown: "[redacted]" for secure text, else "AXValue" as text or as a number.
    std::optional<std::string> displayedValue(const Element& element, std::string_view role);
    std::optional<std::string> summaryOf(const Element& element);

    Rect windowBounds_;
    std::optional<Element> focused_;
    bool compactBrowserTabs_;
    std::vector<std::string> lines_;
    ElementRecords records_;
    std::optional<std::string> focusedSummary_;
    std::optional<std::int64_t> focusedElementId_;
    bool truncated_ = false;
    bool maxDepthReached_ = false;
    AXSnapshotReader reader_;
    std::int64_t nextIndex_ = 0;
};

} // namespace orvane
