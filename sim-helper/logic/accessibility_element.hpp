#pragma once
// One element of a device's accessibility tree as the tree walk reads it, and the walk that
// turns a tree into the flat "ax_nodes" list: depth-first, pre-order, at most 13 levels and
// 256 nodes. An element whose property cannot be read leaves it absent; the walk goes on.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logic/helper_records.hpp"

namespace orvane::simhelper {

struct ElementFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;
    virtual std::optional<std::string> role() const = 0;
    virtual std::optional<std::string> label() const = 0;
    virtual std::optional<std::string> title() const = 0;
    virtual std::optional<std::string> value() const = 0;
    virtual std::optional<ElementFrame> frame() const = 0;
    virtual std::vector<std::shared_ptr<AccessibilityElement>> children() const = 0;
};

namespace AxNodeCollection {

inline constexpr int maximumDepth = 12;
inline constexpr std::size_t maximumNodes = 256;

void collectAxNodes(const AccessibilityElement& element, int depth, std::vector<AxNodePayload>& nodes, int maxDepth = maximumDepth,
    std::size_t maxNodes = maximumNodes);

} // namespace AxNodeCollection

} // namespace orvane::simhelper
