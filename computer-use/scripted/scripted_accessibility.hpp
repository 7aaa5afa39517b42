#pragma once
// An in-memory accessibility service for tests. A test states each application's tree with
// ScriptedNode builders; every element can carry attributes, actions, settable flags, values
// that fail or hold nothing, unadvertised attributes, and can refuse to answer at all. Every
// call is counted per element and name, so a test can assert that something was asked at most
// once or never. The prefetch hint is counted and otherwise ignored.
//
// Thread-safe: calls from the provider's connection thread and the test thread may interleave.

#include "platform/accessibility_service.hpp"
#include "platform/call_counter.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One element and its subtree, stated by a test. Setters return the node for chaining.
class ScriptedNode {
public:
    explicit ScriptedNode(std::string role);

    // A name the test uses to find the element again (unique across the desktop).
    ScriptedNode& key(std::string key);
    ScriptedNode& title(std::string text) { return attribute("AXTitle", std::move(text)); }
    ScriptedNode& label(std::string text) { return attribute("AXDescription", std::move(text)); }
    ScriptedNode& roleDescription(std::string text) { return attribute("AXRoleDescription", std::move(text)); }
    ScriptedNode& subrole(std::string text) { return attribute("AXSubrole", std::move(text)); }
    ScriptedNode& value(AccessibilityValue value) { return attribute("AXValue", std::move(value)); }
    ScriptedNode& frame(double x, double y, double width, double height);
    ScriptedNode& attribute(std::string name, AccessibilityValue value);
    // An attribute holding the elements with these keys (resolved when read).
    ScriptedNode& elements(std::string name, std::vector<std::string> keys);
    // An attribute holding the one element with this key (resolved when read).
    ScriptedNode& elementRef(std::string name, std::string key);
    // Advertised, but reading it fails.
    ScriptedNode& failing(std::string name);
    // Advertised, but it holds no value (kAXErrorNoValue).
    ScriptedNode& noValue(std::string name);
    // Readable, but left out of the advertised attribute names.
    ScriptedNode& unadvertised(std::string name);
    // Asking for the advertised attribute names fails.
    ScriptedNode& attributeNamesFail();
    ScriptedNode& actions(std::vector<std::string> names);
    ScriptedNode& settable(std::string name);
    // Reported settable, but every write fails.
    ScriptedNode& writeFails(std::string name);
    // Settable, and every write takes effect but answers a failure (as GTK 4's text views do
    // for a text selection).
    ScriptedNode& writeTakesEffectButFails(std::string name);
    // Every call on this element fails (a dead or hung element).
    ScriptedNode& unresponsive();
    ScriptedNode& child(ScriptedNode node);
    ScriptedNode& children(std::vector<ScriptedNode> nodes);

private:
    friend class ScriptedAccessibility;

    std::string key_;
    std::map<std::string, AccessibilityValue, std::less<>> attributes_;
    std::map<std::string, std::vector<std::string>, std::less<>> references_;
    std::set<std::string, std::less<>> singleReferences_;
    std::set<std::string, std::less<>> failing_;
    std::set<std::string, std::less<>> noValue_;
    std::set<std::string, std::less<>> unadvertised_;
    std::set<std::string, std::less<>> settable_;
    std::set<std::string, std::less<>> writeFails_;
    std::set<std::string, std::less<>> writeTakesEffectButFails_;
    std::vector<std::string> actions_;
    bool attributeNamesFail_ = false;
    bool unresponsive_ = false;
    std::vector<ScriptedNode> children_;
};

class ScriptedAccessibility final : public AccessibilityService {
public:
    enum class Call { attributeValue, attributeNames, actionNames, settable, setValue, performAction };

    ScriptedAccessibility();

    // Counts every call of the service on `counter` (or on none), as "AccessibilityService"
    // and the method's name ("copyAttributeValue"), the way the real backend counts its D-Bus calls.
    void setCallCounter(CallCounter* counter);

    // Adds an application element (role "AXApplication") whose children and "AXWindows" are
    // the given nodes, and returns it.
    Element addApplication(std::int32_t pid, std::string name, std::vector<ScriptedNode> windows);
    // The element stated with this key; an empty element when there is none.
    Element element(std::string_view key) const;
    void setAttribute(const Element& element, std::string name, AccessibilityValue value);
    void removeAttribute(const Element& element, std::string_view name);
    // The application "AXFocusedApplication" of the system-wide element answers.
    void setFocusedApplication(std::int32_t pid);
    // Untrusted, the service answers no question: isProcessTrusted() is false and every
    // process's registration is unknown. Trusted, the applications added with addApplication are
    // the registered ones.
    void setTrusted(bool trusted);
    // How the process's application answers: while it is not `answering`, every call on its
    // elements fails (as calls the backend holds back do) and applicationResponse() says so.
    void setApplicationResponse(std::int32_t pid, ApplicationResponse response);
    // Runs after `action` was performed on `element` (outside the service's lock).
    void onAction(const Element& element, std::string action, std::function<void()> effect);
    // Runs after a successful write of `name` on `element` (outside the service's lock), so that
    // an element can reformat or refuse what it was given.
    void onSetAttribute(const Element& element, std::string name, std::function<void()> effect);
    // Runs before each read of `name` on `element` is answered (outside the service's lock), so
    // that a read can take time on a scripted clock.
    void onRead(const Element& element, std::string name, std::function<void()> effect);

    // Announcing, every change made through setAttribute, removeAttribute or a write is announced
    // by its application, and a wait for an announcement returns at once when one came after
    // its position (on virtual time there is nothing to wait for). Silent, the default, nothing
    // is announced, as on a platform that hears no announcements.
    void setAnnouncesChanges(bool announces);
    // How many times a wait for an announcement was asked.
    int announcementWaits() const;

    int calls(const Element& element, Call call, std::string_view name = {}) const;
    int totalCalls() const;
    // The most times one question (element, call, name) was asked; 1 means nothing was repeated.
    int mostCallsForOneQuestion() const;
    int prefetchHints() const;
    std::vector<std::pair<std::string, AccessibilityValue>> setValues(const Element& element) const;
    double messagingTimeoutSeconds(const Element& element) const;
    void resetCounters();

    Element applicationElement(std::int32_t pid) override;
    Element systemWideElement() override;
    AccessibilityReply<std::int32_t> pid(const Element& element) override;
    AccessibilityReply<AccessibilityValue> copyAttributeValue(const Element& element, std::string_view name) override;
    AccessibilityReply<std::vector<std::string>> copyAttributeNames(const Element& element) override;
    AccessibilityReply<std::vector<std::string>> copyActionNames(const Element& element) override;
    AccessibilityReply<bool> isAttributeSettable(const Element& element, std::string_view name) override;
    AccessibilityResult setAttributeValue(const Element& element, std::string_view name, const AccessibilityValue& value) override;
    AccessibilityResult performAction(const Element& element, std::string_view name) override;
    AccessibilityReply<Element> copyElementAtPosition(const Element& systemWide, Point point) override;
    // The range set as the element's "AXRangeForPosition", wherever the point.
    AccessibilityReply<AccessibilityRange> copyRangeForPosition(const Element& element, Point point) override;
    AccessibilityResult setMessagingTimeout(const Element& element, double timeoutSeconds) override;
    bool isProcessTrusted() override;
    AccessibilityRegistration applicationRegistration(std::int32_t pid) override;
    ApplicationResponse applicationResponse(std::int32_t pid) override;
    std::unique_ptr<AccessibilityPrefetch> prefetchSubtree(const Element& root, const SubtreePrefetchLimits& limits) override;
    // Every read is counted and answered live.
    std::unique_ptr<AccessibilityReadScope> beginReadScope() override { return nullptr; }
    std::optional<std::uint64_t> announcementPosition(std::int32_t pid) override;
    bool waitForAnnouncement(std::int32_t pid, std::uint64_t position, std::chrono::milliseconds bound) override;

private:
    struct State {
        int id = 0;
        std::int32_t pid = 0;
        int parent = -1;
        std::vector<int> children;
        ScriptedNode node{"AXUnknown"};
        double messagingTimeoutSeconds = 0;
        std::vector<std::pair<std::string, AccessibilityValue>> setValues;
    };

    int install(ScriptedNode node, std::int32_t pid, int parent);
    State* stateOf(const Element& element);
    const State* stateOf(const Element& element) const;
    Element handle(int id) const;
    void count(const State& state, Call call, std::string_view name);
    std::optional<AccessibilityValue> valueOf(const State& state, std::string_view name) const;
    int deepestAt(int id, Point point, int depth, int& bestDepth) const;
    // Whether a call on the element fails whatever it asks: the element or its application does not answer.
    bool refuses(const State& state) const;

    mutable std::mutex lock_;
    std::vector<State> states_;
    std::map<std::string, int, std::less<>> keys_;
    std::map<std::int32_t, int> applications_;
    // The pids of the applications added (not those applicationElement made up).
    std::set<std::int32_t> registered_;
    // How each process's application answers, when a test said (setApplicationResponse).
    std::map<std::int32_t, ApplicationResponse> responses_;
    // Effects by element id and action or attribute name.
    using Effects = std::map<std::pair<int, std::string>, std::function<void()>>;
    void addEffect(Effects& effects, const Element& element, std::string name, std::function<void()> effect);

    Effects effects_;
    Effects setEffects_;
    Effects readEffects_;
    std::map<std::tuple<int, Call, std::string>, int> calls_;
    int totalCalls_ = 0;
    CallCounter* callCounter_ = nullptr;
    int prefetchHints_ = 0;
    std::optional<std::int32_t> focusedApplication_;
    bool trusted_ = true;
    bool announcesChanges_ = false;
    int announcementWaits_ = 0;
    // Changes made to each application's elements.
    std::map<std::int32_t, std::uint64_t> changes_;
    int systemWideId_ = 0;
};

} // namespace orvane
