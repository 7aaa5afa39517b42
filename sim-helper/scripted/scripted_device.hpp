#pragma once
// An in-memory device for tests: a display, a HID client that logs every message it is sent
// (and can be told to fail, or to never complete), an orientation query answer, an
// accessibility tree, a pasteboard and a pasteboard connection that logs its calls.
//
// Thread rules: every method may be called from any thread.

#include <mutex>

#include "runtime/device_runtime.hpp"
#include "scripted/scripted_display.hpp"

namespace orvane::simhelper {

class ScriptedHidClient final : public HidClient {
public:
    enum class Delivery { completes, fails, neverCompletes };
    void send(const HidMessage& message, Completion completion) override;

    void setDelivery(Delivery delivery, std::string error = "HID delivery failed");
    std::vector<HidMessage> messages();
    void clear();

private:
    std::mutex lock_;
    std::vector<HidMessage> messages_;
    Delivery delivery_ = Delivery::completes;
    std::string error_;
    std::vector<Completion> abandoned_; // completions of a hung device, kept so they never run
};

class ScriptedPasteboardConnection final : public PasteboardConnection {
public:
    struct Log {
        std::mutex lock;
        std::vector<std::string> calls; // "enable", "disable", "push"
    };
    explicit ScriptedPasteboardConnection(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    void enableRemoteAutosync() override { record("enable"); }
    void disableRemoteAutosync() override { record("disable"); }
    void push() override { record("push"); }

private:
    void record(const char* call);
    std::shared_ptr<Log> log_;
};

class ScriptedDevice final : public Device, public std::enable_shared_from_this<ScriptedDevice> {
public:
    ScriptedDevice(std::string udid, int width, int height);

    std::string udid() const override { return udid_; }
    std::shared_ptr<DisplayDescriptor> resolveDisplayDescriptor() override;
    HidClientResult openHidClient() override;
    std::optional<std::string> queryOrientation() override;
    std::optional<std::string> accessibilityTranslationToken() override;
    std::shared_ptr<AccessibilityElement> accessibilityElement() override;
    std::optional<std::string> writePasteboard(const std::string& text) override;
    PasteboardConnectResult connectPasteboard(std::shared_ptr<PasteboardSyncDelegate> delegate) override;

    const std::shared_ptr<ScriptedDisplay>& display() { return display_; }
    const std::shared_ptr<ScriptedHidClient>& hidClient() { return hidClient_; }
    void setDisplayAvailable(bool available);
    void setHidClientError(std::optional<std::string> error);
    void setOrientationOutput(std::optional<std::string> output);
    void setTranslationToken(std::optional<std::string> token);
    void setAccessibilityElement(std::shared_ptr<AccessibilityElement> root);
    void setPasteboardError(std::optional<std::string> error);
    void setPasteboardConnectError(std::optional<std::string> error);
    std::vector<std::string> pasteboardWrites();
    std::vector<std::string> pasteboardConnectionCalls();
    // The delegate of the last connection, to play device-side copies.
    std::shared_ptr<PasteboardSyncDelegate> pasteboardDelegate();

private:
    const std::string udid_;
    std::shared_ptr<ScriptedDisplay> display_;
    std::shared_ptr<ScriptedHidClient> hidClient_ = std::make_shared<ScriptedHidClient>();
    std::shared_ptr<ScriptedPasteboardConnection::Log> connectionLog_ = std::make_shared<ScriptedPasteboardConnection::Log>();
    std::mutex lock_;
    bool displayAvailable_ = true;
    std::optional<std::string> hidClientError_;
    std::optional<std::string> orientationOutput_;
    std::optional<std::string> translationToken_;
    std::shared_ptr<AccessibilityElement> accessibilityRoot_;
    std::optional<std::string> pasteboardError_;
    std::optional<std::string> pasteboardConnectError_;
    std::vector<std::string> pasteboardWrites_;
    std::shared_ptr<PasteboardSyncDelegate> pasteboardDelegate_;
};

} // namespace orvane::simhelper
