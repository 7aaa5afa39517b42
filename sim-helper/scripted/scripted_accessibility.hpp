#pragma once
// In-memory accessibility trees for tests, built with a small builder:
//   auto root = ScriptedElement::make("application", "Notes");
//   root->add(ScriptedElement::make("button", "Save", {10, 20, 80, 30}));
// and a translator that hands out each device's registered tree and counts registrations.
//
// Thread rules: built on the test's thread before use; read from the command thread.

#include <map>
#include <mutex>

#include "runtime/device_runtime.hpp"

namespace orvane::simhelper {

class ScriptedElement final : public AccessibilityElement {
public:
    static std::shared_ptr<ScriptedElement> make(std::optional<std::string> role, std::optional<std::string> label,
        std::optional<ElementFrame> frame = std::nullopt);
    // Adds a child and returns it, so that deeper trees read top-down.
    std::shared_ptr<ScriptedElement> add(std::shared_ptr<ScriptedElement> child);
    ScriptedElement& setTitle(std::string title);
    ScriptedElement& setValue(std::string value);

    std::optional<std::string> role() const override { return role_; }
    std::optional<std::string> label() const override { return label_; }
    std::optional<std::string> title() const override { return title_; }
    std::optional<std::string> value() const override { return value_; }
    std::optional<ElementFrame> frame() const override { return frame_; }
    std::vector<std::shared_ptr<AccessibilityElement>> children() const override { return children_; }

private:
    std::optional<std::string> role_;
    std::optional<std::string> label_;
    std::optional<std::string> title_;
    std::optional<std::string> value_;
    std::optional<ElementFrame> frame_;
    std::vector<std::shared_ptr<AccessibilityElement>> children_;
};

class ScriptedTranslator final : public AccessibilityTranslator {
public:
    void registerBridge(const std::shared_ptr<Device>& device, const std::string& token) override;
    std::shared_ptr<AccessibilityElement> frontmostApplication(const std::string& token) override;
    void unregisterBridge(const std::string& token) override;

    // The frontmost application of the device registered under `token`.
    void setFrontmostApplication(const std::string& token, std::shared_ptr<AccessibilityElement> application);
    std::vector<std::string> registrations();
    std::vector<std::string> unregistrations();

private:
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<AccessibilityElement>> applications_;
    std::vector<std::string> registrations_;
    std::vector<std::string> unregistrations_;
};

} // namespace orvane::simhelper
