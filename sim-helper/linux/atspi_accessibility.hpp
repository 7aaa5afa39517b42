#pragma once
// The device accessibility tree on Linux, read over AT-SPI's D-Bus interface with GDBus. Each
// device display may have its own accessibility bus (the AT_SPI_BUS property of its root
// window, else the session bus's accessibility bus); a bridge is one connection to that bus,
// kept per device until it is unregistered. The frontmost application is the AT-SPI
// application whose process owns the display's active window (else any window of it).
//
// Elements read their properties lazily, one bounded call each; a failed read is an absent
// value and the walk goes on.
//
// Thread rules: bridges are registered and read on the command thread; the translator guards
// its table. GDBus runs its own worker thread for the connections.

#include <map>
#include <mutex>

#include "runtime/device_runtime.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace orvane::simhelper {

// One owned GDBus connection.
class AtspiBus {
public:
    static constexpr int callTimeoutMs = 5000;

    static std::shared_ptr<AtspiBus> connect(const std::string& address);
    ~AtspiBus();
    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;
    GDBusConnection* get() const { return connection_; }

private:
    explicit AtspiBus(GDBusConnection* connection) : connection_(connection) {}
    GDBusConnection* connection_;
};

class AtspiElement final : public AccessibilityElement {
public:
    AtspiElement(std::shared_ptr<AtspiBus> bus, std::string busName, std::string path);

    std::optional<std::string> role() const override;
    std::optional<std::string> label() const override;
    std::optional<std::string> title() const override { return std::nullopt; }
    std::optional<std::string> value() const override;
    std::optional<ElementFrame> frame() const override;
    std::vector<std::shared_ptr<AccessibilityElement>> children() const override;

    const std::string& busName() const { return busName_; }

private:
    bool implements(const char* interface) const;

    std::shared_ptr<AtspiBus> bus_;
    std::string busName_;
    std::string path_;
    mutable std::optional<std::vector<std::string>> interfaces_;
};

class LinuxAccessibilityTranslator final : public AccessibilityTranslator {
public:
    void registerBridge(const std::shared_ptr<Device>& device, const std::string& token) override;
    std::shared_ptr<AccessibilityElement> frontmostApplication(const std::string& token) override;
    void unregisterBridge(const std::string& token) override;

    // The accessibility bus of a display: its root's AT_SPI_BUS property, else the session
    // bus's accessibility bus. Nothing when neither exists.
    static std::optional<std::string> busAddressFor(const std::string& displayName);

private:
    struct Bridge {
        std::string displayName;
        std::shared_ptr<AtspiBus> bus;
    };
    std::mutex lock_;
    std::map<std::string, Bridge> bridges_;
};

} // namespace orvane::simhelper
