// The command loop: both framings byte for byte, ids, bad lines, probe, attach and detach.
#include "session_fixture.hpp"

namespace orvane::simhelper {
namespace {

TEST_F(SessionTest, AnswersAreCompactSortedJsonLines)
{
    EXPECT_EQ((session->handleLine(R"({"cmd":"ping"})"), sink.take()), "{\"message\":\"pong\",\"ok\":true}\n");
    EXPECT_EQ((session->handleLine(R"({"cmd":"ping","id":7})"), sink.take()), "{\"id\":7,\"message\":\"pong\",\"ok\":true}\n");
    EXPECT_EQ((session->handleLine(R"({"id":"7","cmd":"ping"})"), sink.take()), "{\"message\":\"pong\",\"ok\":true}\n");
    attach();
    EXPECT_EQ((session->handleLine(R"({"cmd":"ping","id":1})"), sink.take()),
        "{\"id\":1,\"message\":\"pong\",\"ok\":true,\"udid\":\"DEVICE-1\"}\n");
}

TEST_F(SessionTest, BlankLinesAreIgnoredAndBadLinesAnsweredWithoutId)
{
    for (const char* blank : {"", "   ", "\t\r", "\xC2\xA0"}) {
        session->handleLine(blank);
        EXPECT_EQ(sink.take(), "") << blank;
    }
    for (const char* bad : {R"([{"cmd":"ping","id":3}])", R"({"id":3})", R"({"cmd":7,"id":3})", "{oops", "null"}) {
        session->handleLine(bad);
        EXPECT_EQ(sink.take(), "{\"message\":\"Invalid JSON command\",\"ok\":false}\n") << bad;
    }
    EXPECT_EQ(answer(R"({"cmd":"Ping","id":2})"), nlohmann::json::parse(R"({"id":2,"ok":false,"message":"Unknown command: Ping"})"));
}

TEST_F(SessionTest, SetProtocolSwitchesFramingAfterItsOwnAnswer)
{
    session->handleLine(R"({"cmd":"set_protocol","mode":"binary","id":1})");
    EXPECT_EQ(sink.take(), "{\"id\":1,\"message\":\"protocol_binary\",\"ok\":true}\n");

    session->handleLine(R"({"cmd":"ping","id":42})");
    const std::string pong = "{\"id\":42,\"message\":\"pong\",\"ok\":true}";
    using namespace std::string_literals;
    EXPECT_EQ(sink.take(), "OVSH\x01\x00\x00\x00"s + "\0\0\0\0\0\0\0\x2a"s + "\0\0\0\0"s + "\0\0\0"s + static_cast<char>(pong.size()) + pong);

    session->handleLine(R"({"cmd":"set_protocol","mode":"JSON"})");
    auto switched = frames(sink.take());
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(switched[0].header.kind, FrameKind::jsonMessage);
    EXPECT_EQ(switched[0].header.seq, 0u);
    EXPECT_EQ(switched[0].payload, "{\"message\":\"protocol_json\",\"ok\":true}");

    session->handleLine(R"({"cmd":"ping"})");
    EXPECT_EQ(sink.take(), "{\"message\":\"pong\",\"ok\":true}\n");
}

TEST_F(SessionTest, ProbeReportsTheRuntimeCapabilities)
{
    EXPECT_EQ(answer(R"({"cmd":"probe","id":3})"), nlohmann::json::parse(R"({
        "id":3,"ok":true,"frameworks_path":"/scripted","core_sim_loaded":true,"sim_kit_loaded":true,
        "capabilities":{"surface_capture":true,"hid_input":true,"hid_buttons":true,"hid_rotate":true,
                        "ax_tree":true,"damage_callback":true,"h264_hw_encode":false,"pasteboard_sync":true}})"));

    SimulatorFrameworkProbe nothing;
    nothing.developerDirError = "xcode-select -p failed: ";
    nothing.fallbackReason = "xcode-select -p failed: ";
    restart(nothing);
    EXPECT_EQ(answer(R"({"cmd":"probe"})"), nlohmann::json::parse(R"({
        "ok":true,"frameworks_path":"","core_sim_loaded":false,"sim_kit_loaded":false,
        "fallback_reason":"xcode-select -p failed: ",
        "capabilities":{"surface_capture":false,"hid_input":false,"hid_buttons":false,"hid_rotate":false,
                        "ax_tree":false,"damage_callback":false,"h264_hw_encode":false,"pasteboard_sync":false}})"));
}

TEST_F(SessionTest, AttachAnswersWithTheDeviceOrientationAndSize)
{
    device->setOrientationOutput("com.apple.backboardd.orientation 3\n");
    EXPECT_EQ(answer(R"({"cmd":"attach","udid":"DEVICE-1","id":1})"), nlohmann::json::parse(R"({
        "id":1,"ok":true,"message":"attached","udid":"DEVICE-1","orientation":"landscape","angle":270,
        "width":844,"height":390})"));

    // A later attach whose query fails keeps the angle; detach resets it.
    device->setOrientationOutput(std::nullopt);
    EXPECT_EQ(answer(R"({"cmd":"attach","udid":"DEVICE-1"})")["angle"], 270);
    EXPECT_EQ(answer(R"({"cmd":"detach","id":2})"), nlohmann::json::parse(R"({"id":2,"ok":true,"message":"detached","udid":"DEVICE-1"})"));
    EXPECT_EQ(answer(R"({"cmd":"detach"})"), nlohmann::json::parse(R"({"ok":true,"message":"detached"})"));
    auto again = answer(R"({"cmd":"attach","udid":"DEVICE-1"})");
    EXPECT_EQ(again["angle"], 0);
    EXPECT_EQ(again["orientation"], "portrait");
}

TEST_F(SessionTest, AttachCarriesTheProbeReason)
{
    auto probe = ScriptedDeviceRuntime::fullProbe();
    probe.fallbackReason = "IOSurface/SimDisplay capture classes unavailable";
    restart(probe);
    EXPECT_EQ(answer(R"({"cmd":"attach","udid":"DEVICE-1"})")["fallback_reason"], "IOSurface/SimDisplay capture classes unavailable");
}

TEST_F(SessionTest, AttachFailures)
{
    for (const char* line : {R"({"cmd":"attach","id":4})", R"({"cmd":"attach","udid":"","id":4})", R"({"cmd":"attach","udid":12,"id":4})"})
        EXPECT_EQ(answer(line), nlohmann::json::parse(R"({"id":4,"ok":false,"message":"Missing udid"})")) << line;

    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message;
        const char* fallback;
    };
    const Case cases[] = {
        {"no client class", [&] { runtime->setHasHidClientClass(false); }, "SimDeviceLegacyHIDClient class unavailable",
            "SimDeviceLegacyHIDClient class unavailable"},
        {"device set error", [&] { runtime->setDeviceSetError("Failed to acquire default SimDeviceSet"); },
            "Failed to acquire default SimDeviceSet", "Failed to acquire default SimDeviceSet"},
        {"client refused", [&] { device->setHidClientError("XTest extension unavailable on display"); },
            "XTest extension unavailable on display", "XTest extension unavailable on display"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart(ScriptedDeviceRuntime::fullProbe());
        c.arrange();
        auto failed = answer(R"({"cmd":"attach","udid":"DEVICE-1"})");
        EXPECT_EQ(failed["ok"], false);
        EXPECT_EQ(failed["message"], c.message);
        EXPECT_EQ(failed["fallback_reason"], c.fallback);
        EXPECT_EQ(failed["udid"], "DEVICE-1");
        EXPECT_EQ(answer(R"({"cmd":"ping"})").count("udid"), 0u) << "a failed attach attaches nothing";
    }
    EXPECT_EQ(answer(R"({"cmd":"attach","udid":"OTHER"})")["message"], "SimDevice OTHER not found in default device set");

    restart(probeWithout(&SimulatorFrameworkProbe::coreSimLoaded));
    EXPECT_EQ(answer(R"({"cmd":"attach","udid":"X"})"), nlohmann::json::parse(R"({
        "ok":false,"message":"CoreSimulator unavailable","fallback_reason":"CoreSimulator not loaded","udid":"X"})"));
}

TEST_F(SessionTest, MissingCapabilitiesAnswerWithTheirFallbackReasons)
{
    struct Case {
        bool SimulatorFrameworkProbe::*flag;
        const char* line;
        const char* message;
        const char* fallback; // without a probe reason
        bool usesProbeReason;
    };
    const Case cases[] = {
        {&SimulatorFrameworkProbe::hasSurfaceCapture, R"({"cmd":"capture_frame"})", "Surface capture unavailable",
            "IOSurface/SimDisplay symbols unavailable; fallback to WDA/simctl", true},
        {&SimulatorFrameworkProbe::hasSurfaceCapture, R"({"cmd":"start_stream"})", "Stream unavailable",
            "Surface capture or device attachment unavailable", true},
        {&SimulatorFrameworkProbe::hasHidInput, R"({"cmd":"touch"})", "HID input unavailable", "SimDeviceLegacyHIDClient unavailable", true},
        {&SimulatorFrameworkProbe::hasHidInput, R"({"cmd":"key","text":"a"})", "HID input unavailable",
            "SimDeviceLegacyHIDClient unavailable", true},
        {&SimulatorFrameworkProbe::hasHidButtons, R"({"cmd":"button","button":"home"})", "HID button dispatch unavailable",
            "IndigoHIDMessageForButton symbol unavailable", false},
        {&SimulatorFrameworkProbe::hasHidRotate, R"({"cmd":"rotate"})", "HID rotate unavailable",
            "IndigoHIDMessageForDeviceMotionLiteEvent symbol unavailable", false},
        {&SimulatorFrameworkProbe::hasAxTree, R"({"cmd":"ax_tree"})", "AX tree unavailable",
            "Private AX symbols unavailable; fallback to WDA", true},
        {&SimulatorFrameworkProbe::hasPasteboardSync, R"({"cmd":"set_pasteboard_sync","enabled":true})",
            "Native pasteboard sync unavailable", "SimPasteboardPlus.framework symbols unavailable", false},
    };
    for (const auto& c : cases) {
        for (std::optional<std::string> reason : {std::optional<std::string>(), std::optional<std::string>("why")}) {
            SCOPED_TRACE(testing::Message() << c.line << " reason " << reason.value_or("-"));
            restart(probeWithout(c.flag, reason));
            attach();
            auto failed = answer(c.line);
            EXPECT_EQ(failed["ok"], false);
            EXPECT_EQ(failed["message"], c.message);
            EXPECT_EQ(failed["fallback_reason"], reason && c.usesProbeReason ? *reason : std::string(c.fallback));
            EXPECT_EQ(failed["udid"], udid);
        }
    }
}

TEST_F(SessionTest, CommandsThatNeedADeviceSayNoDeviceAttached)
{
    for (const char* line : {R"({"cmd":"capture_still","id":1})", R"({"cmd":"capture_frame","id":1})", R"({"cmd":"set_pasteboard","id":1})",
             R"({"cmd":"set_pasteboard_sync","enabled":true,"id":1})", R"({"cmd":"ax_tree","id":1})", R"({"cmd":"touch","id":1})",
             R"({"cmd":"key","key":"a","id":1})", R"({"cmd":"rotate","id":1})", R"({"cmd":"button","id":1})"})
        EXPECT_EQ(answer(line), nlohmann::json::parse(R"({"id":1,"ok":false,"message":"No device attached"})")) << line;
    EXPECT_EQ(answer(R"({"cmd":"start_stream","id":1})"), nlohmann::json::parse(R"({
        "id":1,"ok":false,"message":"Stream unavailable","fallback_reason":"Surface capture or device attachment unavailable"})"));
}

TEST_F(SessionTest, ShutdownAnswersAndEndsTheLoop)
{
    attach();
    EXPECT_EQ(answer(R"({"cmd":"shutdown","id":9})"),
        nlohmann::json::parse(R"({"id":9,"ok":true,"message":"shutting_down","udid":"DEVICE-1"})"));
    EXPECT_EQ(lastOutcome, LineOutcome::shutdown);
    send(R"({"cmd":"ping"})");
    EXPECT_EQ(lastOutcome, LineOutcome::keepReading);
}

} // namespace
} // namespace orvane::simhelper
