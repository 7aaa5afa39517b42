#pragma once
// The accessibility service on Linux: AT-SPI2 over its D-Bus protocol, translated into the
// system's vocabulary (roles through AtspiRoleTable, "AXTitle" from the accessible name,
// "AXValue" from the Text, Value or checked state, "AXPosition"/"AXSize" from Component
// extents in screen coordinates, actions mapped to "AXPress"/"AXShowMenu"/...). Text ranges
// count UTF-16 units.
//
// Threads: one private connection to the accessibility bus, opened on first use and shared by
// every request thread; GDBus serialises its traffic. Every call is bounded by
// callTimeoutMilliseconds (or a shorter messaging timeout), so a dead or hung application
// yields absent values within that bound. Reads never throw. Shared state (the connection and
// the bus-name → pid cache) is guarded by the service's own lock.
//
// Speed: a read is one D-Bus round trip, so before a window is rendered prefetchSubtree() fetches
// the subtree's replies in bulk and pipelined (AtspiSubtreePrefetch) and publishes them; while
// the returned lease lives, a read whose exact call was prefetched is answered from there, so the
// answers are the ones the application gives, only sooner.

#include "accessibility_application.hpp"
#include "atspi_reply_store.hpp"
#include "platform/accessibility_service.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace orvane {

class AtspiAccessibility final : public AccessibilityService {
public:
    static constexpr int callTimeoutMilliseconds = 500;
    static constexpr int connectTimeoutMilliseconds = 1000;

    // Benchmarks and tests compare renderings with and without the prefetch.
    enum class PrefetchMode { enabled, disabled };

    explicit AtspiAccessibility(PrefetchMode prefetchMode = PrefetchMode::enabled);
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility&) = delete;
    AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

    // The applications registered on the accessibility bus, with their pids.
    std::vector<AccessibilityApplication> applications();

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
    AccessibilityResult setMessagingTimeout(const Element& element, double timeoutSeconds) override;
    bool isProcessTrusted() override;
    std::unique_ptr<AccessibilityPrefetch> prefetchSubtree(const Element& root, const SubtreePrefetchLimits& limits) override;

    // The vocabulary's action name for an AT-SPI action name ("click" → "AXPress").
    static std::string actionName(std::string_view atspiName);
    // Whether "AXValue" of an object with this role is its Text contents.
    static bool valueComesFromText(std::string_view role);

    // D-Bus method calls sent so far, blocking and pipelined.
    std::uint64_t dbusCallCount() const { return callCount_.load(); }

private:
    class Object;
    class PrefetchLease;
    std::shared_ptr<const AtspiReplyStore> publishedPrefetch();
    GDBusConnection* connection();
    std::optional<std::int32_t> pidOfBus(const std::string& busName);
    int timeoutFor(const std::string& busName);

    std::mutex lock_;
    GDBusConnection* connection_ = nullptr;
    std::map<std::string, std::int32_t> pidsByBus_;
    std::map<std::string, int> timeoutsByBus_;
    const PrefetchMode prefetchMode_;
    std::shared_ptr<const AtspiReplyStore> prefetched_;
    std::atomic<std::uint64_t> callCount_ = 0;
};

} // namespace orvane
