#pragma once
// The accessibility service: another application's user interface as a tree of opaque
// elements whose attributes are read, written and acted on by name, in the system's own
// vocabulary ("AXRole", "AXTitle", "AXPress", ...). A backend translates its platform into
// that vocabulary; the core reads only through this interface.
//
// Calls never throw. Every call answers a result code: success, "no value" (the attribute
// exists but holds nothing) or another failure; callers treat a failure as an absent value
// or a false answer. Implementations are safe to call from any thread, and every call is
// bounded in time by the backend (a hung application answers a failure).

#include "platform/geometry.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane {

// What a backend keeps behind an element handle. Two references are equal when they name
// the same user-interface object; equal references hash equal.
class ElementReference {
public:
    virtual ~ElementReference() = default;
    virtual bool equals(const ElementReference& other) const = 0;
    virtual std::size_t hash() const = 0;
};

// An opaque, copyable handle to one element. A default-constructed handle names nothing,
// equals only another empty handle and answers every call with a failure.
class Element {
public:
    Element() = default;
    explicit Element(std::shared_ptr<const ElementReference> reference) : reference_(std::move(reference)) {}

    bool isEmpty() const { return !reference_; }
    bool operator==(const Element& other) const
    {
        if (!reference_ || !other.reference_)
            return !reference_ && !other.reference_;
        return reference_ == other.reference_ || reference_->equals(*other.reference_);
    }
    std::size_t hash() const { return reference_ ? reference_->hash() : 0; }

    // The backend's own reference, or null when the handle came from another backend.
    template <typename Reference> const Reference* as() const { return dynamic_cast<const Reference*>(reference_.get()); }

private:
    std::shared_ptr<const ElementReference> reference_;
};

// A URL attribute value ("AXURL"), kept apart from plain strings; `absoluteString` is its text.
struct AccessibilityURL {
    std::string absoluteString;
    bool operator==(const AccessibilityURL&) const = default;
};

// A text range in UTF-16 code units.
struct AccessibilityRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const AccessibilityRange&) const = default;
};

using ElementList = std::vector<Element>;

// Every kind of attribute value the service carries. Booleans and numbers stay apart so that a
// reader can tell "AXEnabled" false from the number 0.
using AccessibilityValue
    = std::variant<std::string, bool, std::int64_t, double, AccessibilityURL, Element, ElementList, Point, Size, Rect, AccessibilityRange>;

enum class AccessibilityResult {
    success,
    // kAXErrorNoValue: the attribute exists and holds no value.
    noValue,
    failure,
};

// A result code with the answer, which is present exactly when the code is success.
template <typename Value> struct AccessibilityReply {
    AccessibilityResult result = AccessibilityResult::failure;
    std::optional<Value> value;

    static AccessibilityReply success(Value answer) { return {AccessibilityResult::success, std::move(answer)}; }
    static AccessibilityReply failed(AccessibilityResult code = AccessibilityResult::failure) { return {code, std::nullopt}; }
};

// The bounds of one rendering, passed with the prefetch hint so that a backend fetches no more
// than the renderer can show: at most `maxElements` elements, `maxDepth` levels, and for
// tables, lists, outlines and browsers with rows only the first `maxVisibleRows` rows that
// intersect the container's frame.
struct SubtreePrefetchLimits {
    int maxElements = 1200;
    int maxDepth = 64;
    int maxVisibleRows = 20;
};

// Keeps what a prefetch fetched alive; answers come from it until it is destroyed, after which
// every read asks the application again.
class AccessibilityPrefetch {
public:
    virtual ~AccessibilityPrefetch() = default;
};

// While it lives, the reads of the thread that opened it describe one moment: the backend may
// answer a repeated read from its first answer, and starts afresh after a write. Opened only
// around reads that do not wait for the application to change.
class AccessibilityReadScope {
public:
    virtual ~AccessibilityReadScope() = default;
};

// Whether a process exports an accessibility application. An application without one (xterm,
// many X programs) is still a window: it is observed by its screenshot and recognised text and
// driven through foreground input.
enum class AccessibilityRegistration {
    // The service lists an application of the process.
    registered,
    // The service answers and lists no application of the process.
    notRegistered,
    // The service does not answer, so nothing can be told.
    unknown,
};

// Whether a process's application answers its accessibility calls, as far as the service has
// seen. A backend that never sees a call go unanswered always says `answering`.
enum class ApplicationResponse {
    // Nothing says otherwise.
    answering,
    // A call to it went unanswered within its bound while the service itself answered; its
    // further calls fail at once for a while instead of each waiting its bound.
    unanswered,
    // Likewise, and its process is stopped (a job-control or debugger stop): it answers nothing
    // until it is continued, and is not asked meanwhile.
    stopped,
};

class AccessibilityService {
public:
    virtual ~AccessibilityService() = default;

    // AXUIElementCreateApplication: the element of a process, whether or not it answers.
    virtual Element applicationElement(std::int32_t pid) = 0;
    // AXUIElementCreateSystemWide: answers "AXFocusedApplication" and "AXFocusedUIElement".
    virtual Element systemWideElement() = 0;
    // AXUIElementGetPid.
    virtual AccessibilityReply<std::int32_t> pid(const Element& element) = 0;

    virtual AccessibilityReply<AccessibilityValue> copyAttributeValue(const Element& element, std::string_view name) = 0;
    virtual AccessibilityReply<std::vector<std::string>> copyAttributeNames(const Element& element) = 0;
    virtual AccessibilityReply<std::vector<std::string>> copyActionNames(const Element& element) = 0;
    virtual AccessibilityReply<bool> isAttributeSettable(const Element& element, std::string_view name) = 0;
    virtual AccessibilityResult setAttributeValue(const Element& element, std::string_view name, const AccessibilityValue& value) = 0;
    virtual AccessibilityResult performAction(const Element& element, std::string_view name) = 0;
    // AXUIElementCopyElementAtPosition on the system-wide element, at a global point.
    virtual AccessibilityReply<Element> copyElementAtPosition(const Element& systemWide, Point point) = 0;
    // AXUIElementCopyParameterizedAttributeValue(element, "AXRangeForPosition", point): the range
    // (UTF-16 units) of the character of the element's text at a global point. A backend that
    // cannot tell answers no value.
    virtual AccessibilityReply<AccessibilityRange> copyRangeForPosition(const Element& element, Point point)
    {
        (void)element, (void)point;
        return AccessibilityReply<AccessibilityRange>::failed(AccessibilityResult::noValue);
    }
    // Bounds every later call on this element (and on the application it belongs to).
    virtual AccessibilityResult setMessagingTimeout(const Element& element, double timeoutSeconds) = 0;
    // Whether this process may use the service at all (AXIsProcessTrusted).
    virtual bool isProcessTrusted() = 0;
    // Whether the process has an accessibility application, asked of the service now (a process
    // may register some time after its first window shows).
    virtual AccessibilityRegistration applicationRegistration(std::int32_t pid) = 0;
    // Whether the process's application answers, from the calls already made to it: asks the
    // application nothing (a backend may ask the service itself whether it answers).
    virtual ApplicationResponse applicationResponse(std::int32_t pid)
    {
        (void)pid;
        return ApplicationResponse::answering;
    }
    // A request of the agent begins: an application that left a read unanswered in an earlier
    // request is asked again (one that is still hung costs this request one call's bound), unless
    // its process is stopped. A busy moment of an application must not refuse the next request.
    virtual void beginRequest() {}

    // A hint before a subtree is walked: the backend may fetch the subtree's attributes in bulk
    // and answer later reads from that fetch while the returned object lives. Answers must be
    // exactly those the backend would give without the hint. May return null (nothing fetched).
    virtual std::unique_ptr<AccessibilityPrefetch> prefetchSubtree(const Element& root, const SubtreePrefetchLimits& limits) = 0;
    // May return null (every read asks the application), and does inside another open scope.
    virtual std::unique_ptr<AccessibilityReadScope> beginReadScope() = 0;
    // Inside a read scope this thread opened: the caller is about to read these elements' common
    // attributes (role, title, value, states, frame, children), which the backend may fetch
    // together beforehand. Never needed for a right answer.
    virtual void preloadElements(const ElementList& elements) { (void)elements; }

    // Announcements of change: where an application's stand now (absent when this backend hears
    // none), and a wait for one after that position. The wait returns true once the application
    // announced a change after the position or the bound passed, false at once when nothing was
    // announced and this backend cannot wait.
    virtual std::optional<std::uint64_t> announcementPosition(std::int32_t pid)
    {
        (void)pid;
        return std::nullopt;
    }
    virtual bool waitForAnnouncement(std::int32_t pid, std::uint64_t position, std::chrono::milliseconds bound)
    {
        (void)pid, (void)position, (void)bound;
        return false;
    }
};

} // namespace orvane

template <> struct std::hash<orvane::Element> {
    std::size_t operator()(const orvane::Element& element) const noexcept { return element.hash(); }
};
