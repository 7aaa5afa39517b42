#include "scripted/scripted_device.hpp"

namespace orvane::simhelper {

void ScriptedHidClient::send(const HidMessage& message, Completion completion)
{
    Delivery delivery;
    std::string error;
    {
        std::lock_guard guard(lock_);
        messages_.push_back(message);
        delivery = delivery_;
        error = error_;
        if (delivery == Delivery::neverCompletes) {
            abandoned_.push_back(std::move(completion));
            return;
        }
    }
    completion(delivery == Delivery::fails ? std::optional<std::string>(error) : std::nullopt);
}

void ScriptedHidClient::setDelivery(Delivery delivery, std::string error)
{
    std::lock_guard guard(lock_);
    delivery_ = delivery;
    error_ = std::move(error);
}

std::vector<HidMessage> ScriptedHidClient::messages()
{
    std::lock_guard guard(lock_);
    return messages_;
}

void ScriptedHidClient::clear()
{
    std::lock_guard guard(lock_);
    messages_.clear();
}

void ScriptedPasteboardConnection::record(const char* call)
{
    std::lock_guard guard(log_->lock);
    log_->calls.emplace_back(call);
}

ScriptedDevice::ScriptedDevice(std::string udid, int width, int height)
    : udid_(std::move(udid)), display_(std::make_shared<ScriptedDisplay>(std::make_shared<ScriptedFramebufferSurface>(width, height)))
{
}

std::shared_ptr<DisplayDescriptor> ScriptedDevice::resolveDisplayDescriptor()
{
    std::lock_guard guard(lock_);
    return displayAvailable_ ? display_ : nullptr;
}

HidClientResult ScriptedDevice::openHidClient()
{
    std::lock_guard guard(lock_);
    if (hidClientError_)
        return {nullptr, hidClientError_};
    return {hidClient_, std::nullopt};
}

std::optional<std::string> ScriptedDevice::queryOrientation()
{
    std::lock_guard guard(lock_);
    return orientationOutput_;
}

std::optional<std::string> ScriptedDevice::accessibilityTranslationToken()
{
    std::lock_guard guard(lock_);
    return translationToken_;
}

std::shared_ptr<AccessibilityElement> ScriptedDevice::accessibilityElement()
{
    std::lock_guard guard(lock_);
    return accessibilityRoot_;
}

std::optional<std::string> ScriptedDevice::writePasteboard(const std::string& text)
{
    std::lock_guard guard(lock_);
    if (pasteboardError_)
        return pasteboardError_;
    pasteboardWrites_.push_back(text);
    return std::nullopt;
}

PasteboardConnectResult ScriptedDevice::connectPasteboard(std::shared_ptr<PasteboardSyncDelegate> delegate)
{
    std::lock_guard guard(lock_);
    if (pasteboardConnectError_)
        return {nullptr, pasteboardConnectError_};
    pasteboardDelegate_ = std::move(delegate);
    return {std::make_unique<ScriptedPasteboardConnection>(connectionLog_), std::nullopt};
}

void ScriptedDevice::setDisplayAvailable(bool available)
{
    std::lock_guard guard(lock_);
    displayAvailable_ = available;
}

void ScriptedDevice::setHidClientError(std::optional<std::string> error)
{
    std::lock_guard guard(lock_);
    hidClientError_ = std::move(error);
}

void ScriptedDevice::setOrientationOutput(std::optional<std::string> output)
{
    std::lock_guard guard(lock_);
    orientationOutput_ = std::move(output);
}

void ScriptedDevice::setTranslationToken(std::optional<std::string> token)
{
    std::lock_guard guard(lock_);
    translationToken_ = std::move(token);
}

void ScriptedDevice::setAccessibilityElement(std::shared_ptr<AccessibilityElement> root)
{
    std::lock_guard guard(lock_);
    accessibilityRoot_ = std::move(root);
}

void ScriptedDevice::setPasteboardError(std::optional<std::string> error)
{
    std::lock_guard guard(lock_);
    pasteboardError_ = std::move(error);
}

void ScriptedDevice::setPasteboardConnectError(std::optional<std::string> error)
{
    std::lock_guard guard(lock_);
    pasteboardConnectError_ = std::move(error);
}

std::vector<std::string> ScriptedDevice::pasteboardWrites()
{
    std::lock_guard guard(lock_);
    return pasteboardWrites_;
}

std::vector<std::string> ScriptedDevice::pasteboardConnectionCalls()
{
    std::lock_guard guard(connectionLog_->lock);
    return connectionLog_->calls;
}

std::shared_ptr<PasteboardSyncDelegate> ScriptedDevice::pasteboardDelegate()
{
    std::lock_guard guard(lock_);
    return pasteboardDelegate_;
}

} // namespace orvane::simhelper
