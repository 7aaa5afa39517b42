#include "session/sim_helper_session.hpp"

#include "logic/base64.hpp"
#include "logic/hid_usage_table.hpp"

namespace orvane::simhelper {

namespace {

using CommandParameters::boolParameter;
using CommandParameters::integerParameter;
using CommandParameters::numberParameter;
using CommandParameters::stringParameter;

constexpr const char* noDeviceAttached = "No device attached";
// Longest command line the reader keeps; see the program's line reader.
} // namespace

SimHelperSession::SimHelperSession(DeviceRuntime& runtime, OutputSink& sink) : runtime_(runtime), probe_(runtime.probe()), output_(sink) {}

SimHelperSession::~SimHelperSession()
{
    // Stop the timers before the queues go, so that no tick starts while they are torn down.
    streamQueue_.cancelTimer();
    pasteboardQueue_.cancelTimer();
}

const std::vector<std::pair<const char*, SimHelperSession::Handler>>& SimHelperSession::commandTable()
{
    static const std::vector<std::pair<const char*, Handler>> table = {
        {"probe", &SimHelperSession::handleProbe},
        {"set_protocol", &SimHelperSession::handleSetProtocol},
        {"ping", &SimHelperSession::handlePing},
        {"attach", &SimHelperSession::handleAttach},
        {"detach", &SimHelperSession::handleDetach},
        {"capture_still", &SimHelperSession::handleCaptureStill},
        {"capture_frame", &SimHelperSession::handleCaptureFrame},
        {"start_stream", &SimHelperSession::handleStartStream},
        {"stop_stream", &SimHelperSession::handleStopStream},
        {"request_keyframe", &SimHelperSession::handleRequestKeyframe},
        {"set_stream_params", &SimHelperSession::handleSetStreamParams},
        {"touch", &SimHelperSession::handleTouch},
        {"key", &SimHelperSession::handleKey},
        {"set_pasteboard_sync", &SimHelperSession::handleSetPasteboardSync},
        {"set_pasteboard", &SimHelperSession::handleSetPasteboard},
        {"button", &SimHelperSession::handleButton},
        {"rotate", &SimHelperSession::handleRotate},
        {"ax_tree", &SimHelperSession::handleAxTree},
        {"shutdown", &SimHelperSession::handleShutdown},
    };
    return table;
}

LineOutcome SimHelperSession::handleLine(std::string_view line)
{
    if (UnicodeWhitespace::trim(line).empty())
        return LineOutcome::keepReading;
    auto command = CommandParameters::parseCommandLine(line);
    if (!command) {
        answer(HelperRecords::failure(std::nullopt, "Invalid JSON command"));
        return LineOutcome::keepReading;
    }
    for (const auto& [name, handler] : commandTable()) {
        if (command->cmd != name)
            continue;
        (this->*handler)(*command);
        return command->cmd == "shutdown" ? LineOutcome::shutdown : LineOutcome::keepReading;
    }
    answer(HelperRecords::failure(command->id, "Unknown command: " + command->cmd, std::nullopt, attachedUdid()));
    return LineOutcome::keepReading;
}

void SimHelperSession::answer(const GenericResponse& response)
{
    output_.writeResponse(response.id, HelperRecords::toJson(response));
}

std::optional<std::string> SimHelperSession::attachedUdid() const
{
    std::lock_guard guard(deviceLock_);
    return attachedUdid_;
}

std::shared_ptr<HidClient> SimHelperSession::attachedHidClient() const
{
    std::lock_guard guard(deviceLock_);
    return attachedUdid_ ? hidClient_ : nullptr;
}

std::int64_t SimHelperSession::currentAngle() const
{
    std::lock_guard guard(orientationLock_);
    return currentAngle_;
}

void SimHelperSession::setCurrentAngle(std::int64_t angle)
{
    std::lock_guard guard(orientationLock_);
    currentAngle_ = angle;
}

std::optional<std::string> SimHelperSession::commandUdid(const ParsedCommand& command) const
{
    if (auto udid = stringParameter(command.parameters, "udid"))
        return udid;
    return attachedUdid();
}

GenericResponse SimHelperSession::orientationAnswer(GenericResponse response, std::int64_t angle, const std::string& udid)
{
    const PixelSize size = currentLogicalDimensions(udid);
    response.orientation = HelperRecords::orientationName(angle);
    response.angle = angle;
    response.width = size.width;
    response.height = size.height;
    return response;
}

void SimHelperSession::drainQueues()
{
    streamQueue_.sync([] {});
    hidQueue_.sync([] {});
    pasteboardQueue_.sync([] {});
}

void SimHelperSession::handleProbe(const ParsedCommand& command)
{
    output_.writeResponse(command.id, HelperRecords::toJson(FrameworkProbeReport::probeResponse(probe_, command.id)));
}

void SimHelperSession::handleSetProtocol(const ParsedCommand& command)
{
    const bool binary = stringParameter(command.parameters, "mode").value_or("json") == "binary";
    // The answer goes out in the framing that was in force when the command arrived.
    answer(HelperRecords::success(command.id, binary ? "protocol_binary" : "protocol_json", attachedUdid()));
    output_.setBinaryMode(binary);
}

void SimHelperSession::handlePing(const ParsedCommand& command)
{
    answer(HelperRecords::success(command.id, "pong", attachedUdid()));
}

void SimHelperSession::handleAttach(const ParsedCommand& command)
{
    auto udid = stringParameter(command.parameters, "udid");
    if (!udid || udid->empty()) {
        answer(HelperRecords::failure(command.id, "Missing udid"));
        return;
    }
    if (!probe_.coreSimLoaded) {
        answer(HelperRecords::failure(command.id, "CoreSimulator unavailable", probe_.fallbackReason.value_or("CoreSimulator not loaded"),
            *udid));
        return;
    }
    std::shared_ptr<HidClient> client;
    if (probe_.hasHidInput) {
        auto [resolved, error] = resolveHidClient(*udid);
        if (!resolved) {
            answer(HelperRecords::failure(command.id, error.value_or("Failed to attach HID client"),
                error.value_or("SimDeviceLegacyHIDClient attach failed"), *udid));
            return;
        }
        client = std::move(resolved);
        warmInputOnce();
    }
    auto descriptor = resolveDisplayDescriptor(*udid);
    {
        std::lock_guard guard(deviceLock_);
        if (client)
            hidClient_ = std::move(client);
        attachedUdid_ = *udid;
        // The old display's damage registration goes with it; a running stream re-resolves.
        if (descriptor != displayDescriptor_)
            unregisterDisplayCallbacksLocked();
        displayDescriptor_ = std::move(descriptor);
    }
    startOrientationWatcher(*udid);
    auto response = HelperRecords::success(command.id, "attached", *udid);
    response.fallbackReason = probe_.fallbackReason;
    answer(orientationAnswer(std::move(response), currentAngle(), *udid));
}

void SimHelperSession::handleDetach(const ParsedCommand& command)
{
    stopPasteboardSync();
    stopStream();
    std::optional<std::string> previous;
    {
        std::lock_guard guard(deviceLock_);
        previous = std::move(attachedUdid_);
        attachedUdid_.reset();
        hidClient_.reset();
        displayDescriptor_.reset();
    }
    setCurrentAngle(0);
    answer(HelperRecords::success(command.id, "detached", previous));
}

void SimHelperSession::handleCaptureStill(const ParsedCommand& command)
{
    auto udid = commandUdid(command);
    if (!udid) {
        answer(HelperRecords::failure(command.id, noDeviceAttached));
        return;
    }
    const double quality = numberParameter(command.parameters, "quality").value_or(CommandParameters::defaultStillQuality);
    const std::int64_t maxDim = integerParameter(command.parameters, "max_dim").value_or(CommandParameters::defaultMaxDim);
    auto capture = captureFramebufferJpegData(*udid, quality, maxDim, commandJpegEncoder_);
    if (!capture.data) {
        answerCaptureFailure(command, capture, *udid);
        return;
    }
    if (output_.binaryMode()) {
        output_.writeBinaryFrame(FrameKind::stillCapture, FrameCodec::jpeg, FrameFlags::forPicture(false, capture.width, capture.height),
            BinaryFrame::seqForCommandId(command.id), capture.width, capture.height, *capture.data);
        return;
    }
    auto response = HelperRecords::success(command.id, "frame_captured", *udid);
    response.frame = FramePayload{++frameSeq_, capture.width, capture.height, Base64::encode(*capture.data)};
    answer(response);
}

void SimHelperSession::handleCaptureFrame(const ParsedCommand& command)
{
    auto udid = commandUdid(command);
    if (!udid) {
        answer(HelperRecords::failure(command.id, noDeviceAttached));
        return;
    }
    if (!probe_.hasSurfaceCapture) {
        answer(HelperRecords::failure(command.id, "Surface capture unavailable",
            probe_.fallbackReason.value_or("IOSurface/SimDisplay symbols unavailable; fallback to WDA/simctl"), *udid));
        return;
    }
    auto capture = captureFramebufferJpegData(*udid, CommandParameters::streamJpegQuality, CommandParameters::captureFrameMaxDim,
        commandJpegEncoder_);
    if (!capture.data) {
        answerCaptureFailure(command, capture, *udid);
        return;
    }
    auto response = HelperRecords::success(command.id, "frame_captured", *udid);
    response.frame = FramePayload{++frameSeq_, capture.width, capture.height, Base64::encode(*capture.data)};
    answer(response);
}

void SimHelperSession::handleStartStream(const ParsedCommand& command)
{
    const auto& p = command.parameters;
    const auto fps = CommandParameters::clampFps(integerParameter(p, "fps").value_or(CommandParameters::defaultFps));
    auto codec = stringParameter(p, "codec").value_or("h264");
    const auto maxDim = CommandParameters::clampMaxDim(integerParameter(p, "max_dim").value_or(CommandParameters::defaultMaxDim));
    const auto bitrate = CommandParameters::clampBitrate(integerParameter(p, "bitrate").value_or(CommandParameters::defaultBitrate));
    auto udid = attachedUdid();
    if (!probe_.hasSurfaceCapture || !udid) {
        answer(HelperRecords::failure(command.id, "Stream unavailable",
            probe_.fallbackReason.value_or("Surface capture or device attachment unavailable"), udid));
        return;
    }
    startStream(std::move(codec), fps, maxDim, bitrate);
    answer(HelperRecords::success(command.id, "stream_started", udid));
}

void SimHelperSession::handleStopStream(const ParsedCommand& command)
{
    stopStream();
    answer(HelperRecords::success(command.id, "stream_stopped", attachedUdid()));
}

void SimHelperSession::handleRequestKeyframe(const ParsedCommand& command)
{
    scheduleForcedKeyframe();
    answer(HelperRecords::success(command.id, "keyframe_requested", attachedUdid()));
}

void SimHelperSession::handleSetStreamParams(const ParsedCommand& command)
{
    const auto& p = command.parameters;
    auto fps = integerParameter(p, "fps");
    auto paused = boolParameter(p, "paused");
    auto maxDim = integerParameter(p, "max_dim");
    auto bitrate = integerParameter(p, "bitrate");
    if (fps)
        fps = CommandParameters::clampFps(*fps);
    if (maxDim)
        maxDim = CommandParameters::clampMaxDim(*maxDim);
    if (bitrate)
        bitrate = CommandParameters::clampBitrate(*bitrate);
    streamQueue_.async([this, fps, paused, maxDim, bitrate] {
        if (fps)
            streamFps_ = *fps;
        if (paused)
            streamPaused_ = *paused;
        if (maxDim)
            streamMaxDim_ = *maxDim;
        if (bitrate)
            streamBitrate_ = *bitrate;
        h264Encoder_.updateParams(streamFps_, streamBitrate_);
        if (paused && !*paused) {
            emission_.pendingForceKeyframe = true;
            emitStreamFrameIfNeeded(true);
        }
    });
    answer(HelperRecords::success(command.id, "stream_params_updated", attachedUdid()));
}

bool SimHelperSession::requireHidInput(const ParsedCommand& command)
{
    if (probe_.hasHidInput)
        return true;
    answer(HelperRecords::failure(command.id, "HID input unavailable",
        probe_.fallbackReason.value_or("SimDeviceLegacyHIDClient unavailable"), attachedUdid()));
    return false;
}

void SimHelperSession::answerCaptureFailure(const ParsedCommand& command, const CaptureResult& capture, const std::string& udid)
{
    answer(HelperRecords::failure(command.id, capture.error.value_or("IOSurface framebuffer not bound for headless device"),
        "IOSurface stream not bound; fallback to WDA/simctl", udid));
}

void SimHelperSession::handleTouch(const ParsedCommand& command)
{
    if (!requireHidInput(command))
        return;
    auto client = attachedHidClient();
    if (!client) {
        answer(HelperRecords::failure(command.id, noDeviceAttached, std::nullopt, attachedUdid()));
        return;
    }
    if (auto error = sendTouch(command, *client)) {
        answer(HelperRecords::failure(command.id, *error, *error, attachedUdid()));
        return;
    }
    answer(HelperRecords::success(command.id, "touch_dispatched", attachedUdid()));
}

void SimHelperSession::handleKey(const ParsedCommand& command)
{
    if (!requireHidInput(command))
        return;
    auto client = attachedHidClient();
    auto udid = attachedUdid();
    if (!client || !udid) {
        answer(HelperRecords::failure(command.id, noDeviceAttached, std::nullopt, udid));
        return;
    }
    const auto modifiers = CommandParameters::stringListParameter(command.parameters, "modifiers");
    std::optional<std::string> error;
    if (auto text = stringParameter(command.parameters, "text")) {
        auto usages = HidUsageTable::typedUsages(*text);
        if (usages && usages->size() <= HidUsageTable::maximumTypedCharacters) {
            for (const auto& usage : *usages) {
                error = sendKeyUsage(usage.usage, usage.shift, modifiers, *client);
                if (error)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(8));
            }
        } else {
            error = pasteText(*text, *udid, *client);
        }
    } else if (auto key = stringParameter(command.parameters, "key")) {
        auto usage = HidUsageTable::hidUsageForNamedKey(*key);
        error = usage ? sendKeyUsage(usage->usage, usage->shift, modifiers, *client)
                      : std::optional<std::string>("Unsupported key for HID keyboard: " + *key);
    } else {
        error = "Missing key or text";
    }
    if (error) {
        answer(HelperRecords::failure(command.id, *error, *error, udid));
        return;
    }
    answer(HelperRecords::success(command.id, "key_dispatched", udid));
}

void SimHelperSession::handleSetPasteboardSync(const ParsedCommand& command)
{
    if (boolParameter(command.parameters, "enabled") != true) {
        stopPasteboardSync();
        answer(HelperRecords::success(command.id, "pasteboard_sync_disabled", attachedUdid()));
        return;
    }
    if (!probe_.hasPasteboardSync) {
        answer(HelperRecords::failure(command.id, "Native pasteboard sync unavailable", "SimPasteboardPlus.framework symbols unavailable",
            attachedUdid()));
        return;
    }
    auto udid = commandUdid(command);
    if (!udid) {
        answer(HelperRecords::failure(command.id, noDeviceAttached));
        return;
    }
    if (auto error = startPasteboardSync(*udid)) {
        answer(HelperRecords::failure(command.id, *error, *error, *udid));
        return;
    }
    answer(HelperRecords::success(command.id, "pasteboard_sync_enabled", *udid));
}

void SimHelperSession::handleSetPasteboard(const ParsedCommand& command)
{
    auto udid = commandUdid(command);
    if (!udid) {
        answer(HelperRecords::failure(command.id, noDeviceAttached));
        return;
    }
    if (auto error = writePasteboard(stringParameter(command.parameters, "text").value_or(""), *udid)) {
        answer(HelperRecords::failure(command.id, *error, *error, *udid));
        return;
    }
    answer(HelperRecords::success(command.id, "pasteboard_updated", *udid));
}

void SimHelperSession::handleButton(const ParsedCommand& command)
{
    if (!probe_.hasHidButtons) {
        answer(HelperRecords::failure(command.id, "HID button dispatch unavailable", "IndigoHIDMessageForButton symbol unavailable",
            attachedUdid()));
        return;
    }
    auto client = attachedHidClient();
    auto udid = attachedUdid();
    if (!client) {
        answer(HelperRecords::failure(command.id, noDeviceAttached, std::nullopt, udid));
        return;
    }
    auto name = stringParameter(command.parameters, "button").value_or("");
    const auto durationMs = CommandParameters::clampButtonDurationMs(
        integerParameter(command.parameters, "duration_ms").value_or(CommandParameters::defaultButtonDurationMs));
    hidQueue_.async([this, name, durationMs, client, id = command.id, udid] {
        if (auto error = pressButton(name, durationMs, *client)) {
            answer(HelperRecords::failure(id, *error, *error, udid));
            return;
        }
        answer(HelperRecords::success(id, "button_dispatched", udid));
    });
}

void SimHelperSession::handleRotate(const ParsedCommand& command)
{
    if (!probe_.hasHidRotate) {
        answer(HelperRecords::failure(command.id, "HID rotate unavailable", "IndigoHIDMessageForDeviceMotionLiteEvent symbol unavailable",
            attachedUdid()));
        return;
    }
    auto client = attachedHidClient();
    auto udid = attachedUdid();
    if (!client || !udid) {
        answer(HelperRecords::failure(command.id, noDeviceAttached, std::nullopt, udid));
        return;
    }
    auto [angle, error] = rotateDevice(stringParameter(command.parameters, "direction").value_or("left"), *udid, *client);
    auto response = error ? HelperRecords::failure(command.id, *error, *error, udid) : HelperRecords::success(command.id, "rotated", udid);
    answer(orientationAnswer(std::move(response), angle, *udid));
}

void SimHelperSession::handleAxTree(const ParsedCommand& command)
{
    if (!probe_.hasAxTree) {
        answer(HelperRecords::failure(command.id, "AX tree unavailable",
            probe_.fallbackReason.value_or("Private AX symbols unavailable; fallback to WDA"), attachedUdid()));
        return;
    }
    auto udid = commandUdid(command);
    if (!udid) {
        answer(HelperRecords::failure(command.id, noDeviceAttached));
        return;
    }
    auto [nodes, error] = queryHeadlessAxTree(*udid);
    if (nodes.empty()) {
        answer(HelperRecords::failure(command.id, error.value_or("Headless AX tree unavailable"),
            error.value_or("Headless AX tree requires WDA"), *udid));
        return;
    }
    auto response = HelperRecords::success(command.id, "ax_tree_ok", *udid);
    response.axNodes = std::move(nodes);
    answer(response);
}

void SimHelperSession::handleShutdown(const ParsedCommand& command)
{
    stopPasteboardSync();
    stopStream();
    unregisterAxBridgeDelegates();
    answer(HelperRecords::success(command.id, "shutting_down", attachedUdid()));
}

} // namespace orvane::simhelper
