#pragma once
// AXSnapshotReader caches everything read about the elements of one window while it is
// rendered: every attribute value, every "missing" answer, the advertised attribute names,
// the action names and the settability of values. Each attribute of each element is asked of
// the application at most once per rendering, and attributes an element does not advertise
// are never asked. It also derives the readings the renderer needs (traits, secure text, depth
// below a web area, text snippets, the plain-text-subtree test).
//
// One reader per rendering, used by one thread; it is discarded with the rendering so that the
// next snapshot sees fresh values. Nothing here throws.

#include "platform/geometry.hpp"
#include "platform/accessibility_service.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane {

class AXSnapshotReader {
public:
    // A value found, or `missing` (no value).
    struct CachedAttribute {
        std::optional<AccessibilityValue> value;
    };

    // An element reads a dozen or two attributes: short lists searched in order cost less than
    // trees of nodes.
    struct ElementCache {
        Element element;
        bool loadedAttributeNames = false;
        std::optional<std::vector<std::string>> advertisedAttributes;
        std::vector<std::pair<std::string, CachedAttribute>> attributes;
        std::optional<std::vector<std::string>> actions;
        std::optional<bool> valueSettable;
        // Its role or children could not be read (see unreadElementCount()).
        bool unread = false;
    };

    struct PlainTextSubtree {
        bool isPlainText = false;
        bool sawText = false;
    };

    explicit AXSnapshotReader(AccessibilityService& service) : service_(service) {}
    AXSnapshotReader(const AXSnapshotReader&) = delete;
    AXSnapshotReader& operator=(const AXSnapshotReader&) = delete;

    ElementCache& cache(const Element& element);
    std::optional<AccessibilityValue> copyAttribute(const Element& element, std::string_view name);
    std::optional<std::string> stringAttribute(const Element& element, std::string_view name);
    // The attribute as a list of elements; absent when it is missing or of another kind.
    std::optional<ElementList> elementsAttribute(const Element& element, std::string_view name);
    const std::vector<std::string>& actions(const Element& element);
    std::optional<Rect> absoluteFrame(const Element& element);
    std::vector<std::string> traits(const Element& element, std::string_view role);
    // `ancestors` run from the outermost (the window) to the direct parent.
    std::optional<int> webAreaDepth(std::string_view role, const ElementList& ancestors);
    bool isSecureTextElement(const Element& element, std::string_view role);
    std::vector<std::string> descendantTextSnippets(const Element& element, std::size_t limit, int maxDepth);
    PlainTextSubtree isPlainTextSubtree(const Element& element, int maxDepth);

    AccessibilityService& service() { return service_; }

    // Elements whose role or children could not be read: gone, or their application ended or
    // hung while the window was read. What lies below them is missing from the rendering.
    std::size_t unreadElementCount() const { return unreadElements_; }

private:
    bool isValueSettable(ElementCache& cache);
    void collectSnippets(const Element& element, int depth, std::size_t limit, int maxDepth, std::vector<std::string>& snippets,
        std::set<std::string>& taken);
    bool visitPlainText(const Element& element, int depth, int maxDepth, bool& sawText);

    AccessibilityService& service_;
    // Keyed by the element's hash; equal elements share one cache, colliding ones do not.
    std::unordered_map<Element, ElementCache> elementsByHash_;
    std::size_t unreadElements_ = 0;
};

} // namespace orvane
