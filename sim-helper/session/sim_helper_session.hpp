#pragma once
// The helper's one session: it reads one command line at a time (`handleLine`), runs the
// command against the device runtime and writes every answer, stream frame and event through
// `HelperOutput`. It holds the per-process state: the attached device, its HID client and
// display, the stream, the rotation angle, the accessibility bridges and the pasteboard sync.
//
// Thread rules: `handleLine` and the command handlers run on the command thread, one at a
// time. The stream runs on `streamQueue_` (it owns the stream fields), button presses on
// `hidQueue_`, the host pasteboard check on `pasteboardQueue_`. `deviceLock_` guards the
// attached UDID, the HID client, the display descriptor and the damage registration, which
// the command thread writes and the queues read; `orientationLock_` guards `currentAngle_`.
// The queues are declared last, so destroying the session first stops them: queued work never
// outlives the session.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/h264_stream_encoder.hpp"
#include "codec/jpeg_frame_encoder.hpp"
#include "logic/command_parameters.hpp"
#include "logic/helper_records.hpp"
#include "logic/stream_pacing.hpp"
#include "runtime/device_runtime.hpp"
#include "session/helper_output.hpp"
#include "session/serial_queue.hpp"

namespace orvane::simhelper {

// The host-facing half of the pasteboard sync: whether device snapshots may reach the host,
// and the host's change count right after the last one did.
class SimPasteboardSyncDelegate final : public PasteboardSyncDelegate {
public:
    bool shouldApplySnapshot() override;
    void didApplySnapshot(std::int64_t hostChangeCount) override;
    void didLoseConnection() override {}
    bool enabled();
    void setEnabled(bool enabled);
    std::int64_t lastAppliedHostChangeCount();

private:
    std::mutex lock_;
    bool enabled_ = true;
    std::int64_t lastAppliedHostChangeCount_ = -1;
};

// What became of one command line.
enum class LineOutcome { keepReading, shutdown };

struct CaptureResult {
    std::optional<std::string> data; // JPEG bytes
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::optional<std::string> error;
};

class SimHelperSession {
public:
    SimHelperSession(DeviceRuntime& runtime, OutputSink& sink);
    ~SimHelperSession();
    SimHelperSession(const SimHelperSession&) = delete;
    SimHelperSession& operator=(const SimHelperSession&) = delete;

    LineOutcome handleLine(std::string_view line);

    // The exit paths of the process: end of input and the parent's exit stop the stream;
    // "shutdown" also stops the pasteboard sync and the accessibility bridges.
    void stopStream();

    // Waits until the stream and HID queues have run everything queued so far.
    void drainQueues();

    // Exposed for the tests of the session's parts.
    std::optional<std::string> attachedUdid() const;
    std::int64_t currentAngle() const;
    std::uint64_t frameSeq() const { return frameSeq_.load(); }

private:
    using Handler = void (SimHelperSession::*)(const ParsedCommand&);
    static const std::vector<std::pair<const char*, Handler>>& commandTable();

    // Commands.
    void handleProbe(const ParsedCommand& command);
    void handleSetProtocol(const ParsedCommand& command);
    void handlePing(const ParsedCommand& command);
    void handleAttach(const ParsedCommand& command);
    void handleDetach(const ParsedCommand& command);
    void handleCaptureStill(const ParsedCommand& command);
    void handleCaptureFrame(const ParsedCommand& command);
    void handleStartStream(const ParsedCommand& command);
    void handleStopStream(const ParsedCommand& command);
    void handleRequestKeyframe(const ParsedCommand& command);
    void handleSetStreamParams(const ParsedCommand& command);
    void handleTouch(const ParsedCommand& command);
    void handleKey(const ParsedCommand& command);
    void handleSetPasteboardSync(const ParsedCommand& command);
    void handleSetPasteboard(const ParsedCommand& command);
    void handleButton(const ParsedCommand& command);
    void handleRotate(const ParsedCommand& command);
    void handleAxTree(const ParsedCommand& command);
    void handleShutdown(const ParsedCommand& command);

    void answer(const GenericResponse& response);
    // Answers "HID input unavailable" and returns false when the probe found no HID input.
    bool requireHidInput(const ParsedCommand& command);
    void answerCaptureFailure(const ParsedCommand& command, const CaptureResult& capture, const std::string& udid);
    // The "udid" parameter, else the attached UDID.
    std::optional<std::string> commandUdid(const ParsedCommand& command) const;
    std::shared_ptr<HidClient> attachedHidClient() const;
    GenericResponse orientationAnswer(GenericResponse response, std::int64_t angle, const std::string& udid);

    // Devices, display and capture (stream file).
    std::shared_ptr<Device> resolveSimDevice(const std::string& udid);
    std::shared_ptr<DisplayDescriptor> resolveDisplayDescriptor(const std::string& udid);
    std::shared_ptr<FramebufferSurface> resolveFramebufferSurface(const std::string& udid);
    PixelSize currentLogicalDimensions(const std::string& udid);
    CaptureResult captureFramebufferJpegData(const std::string& udid, double quality, std::int64_t maxDim, JpegFrameEncoder& encoder);
    void startStream(std::string codec, std::int64_t fps, std::int64_t maxDim, std::int64_t bitrate);
    void emitStreamFrameIfNeeded(bool force);
    void scheduleForcedKeyframe();
    void scheduleDamageEmission();
    void registerDisplayCallbacksIfAvailable();
    void unregisterDisplayCallbacks();
    void unregisterDisplayCallbacksLocked();
    void emitSurfaceChanged(const std::string& udid, std::int64_t angle);

    // HID (hid file).
    std::pair<std::shared_ptr<HidClient>, std::optional<std::string>> resolveHidClient(const std::string& udid);
    void warmInputOnce();
    std::optional<std::string> sendHidMessage(const HidMessage& message, HidClient& client, bool wait);
    std::optional<std::string> sendMouseEvent(double x, double y, MouseEventType type, HidClient& client, bool wait);
    std::optional<std::string> sendKeyUsage(int usage, bool shift, const std::vector<std::string>& modifiers, HidClient& client);
    std::optional<std::string> pasteText(const std::string& text, const std::string& udid, HidClient& client);
    std::optional<std::string> sendTouch(const ParsedCommand& command, HidClient& client);
    std::optional<std::string> pressButton(const std::string& name, std::int64_t durationMs, HidClient& client);
    std::pair<std::int64_t, std::optional<std::string>> rotateDevice(const std::string& direction, const std::string& udid,
        HidClient& client);

    // Accessibility (accessibility file).
    std::pair<std::vector<AxNodePayload>, std::optional<std::string>> queryHeadlessAxTree(const std::string& udid);
    void unregisterAxBridgeDelegates();

    // Pasteboard (pasteboard file).
    std::optional<std::string> startPasteboardSync(const std::string& udid);
    void stopPasteboardSync();
    void checkHostPasteboard();
    bool isConcealedPasteboard();
    std::optional<std::string> writePasteboard(const std::string& text, const std::string& udid);

    // Orientation (orientation file).
    void startOrientationWatcher(const std::string& udid);
    void setCurrentAngle(std::int64_t angle);

    DeviceRuntime& runtime_;
    const SimulatorFrameworkProbe& probe_;
    HelperOutput output_;

    mutable std::mutex deviceLock_;
    std::optional<std::string> attachedUdid_;
    std::shared_ptr<HidClient> hidClient_;
    std::shared_ptr<DisplayDescriptor> displayDescriptor_;
    bool damageCallbackActive_ = false;
    std::optional<std::string> damageCallbackUuid_;
    std::weak_ptr<DisplayDescriptor> damageCallbackTarget_;

    std::map<std::string, std::string> axBridgeTokens_; // UDID → token, command thread only

    std::mutex pasteboardLock_;
    std::unique_ptr<PasteboardConnection> pasteboardInterface_;
    std::shared_ptr<SimPasteboardSyncDelegate> pasteboardDelegate_;
    std::int64_t lastHostChangeCount_ = -1;

    // Stream state: `streamQueue_` only.
    std::atomic<std::uint64_t> frameSeq_{0};
    std::string streamCodec_ = "h264";
    std::int64_t streamFps_ = CommandParameters::defaultFps;
    std::int64_t streamMaxDim_ = CommandParameters::defaultMaxDim;
    std::int64_t streamBitrate_ = CommandParameters::defaultBitrate;
    bool streamPaused_ = false;
    StreamPacing::EmissionState emission_{true, 0, 0};
    std::atomic<bool> forcedEmissionQueued_{false};
    std::atomic<bool> damageEmissionQueued_{false};
    std::atomic<bool> deferredEmissionQueued_{false};
    JpegFrameEncoder streamJpegEncoder_;
    JpegFrameEncoder commandJpegEncoder_; // command thread only
    H264StreamEncoder h264Encoder_{CommandParameters::defaultFps, CommandParameters::defaultBitrate};

    mutable std::mutex orientationLock_;
    std::int64_t currentAngle_ = 0;

    SerialQueue pasteboardQueue_{"com.orvane.simhelper.pasteboard"};
    SerialQueue hidQueue_{"com.mirendal.orvane.sim-helper.hid"};
    SerialQueue streamQueue_{"com.mirendal.orvane.sim-helper.stream"};
};

} // namespace orvane::simhelper
