// Touches, keys, buttons and rotations over the scripted device, checked by the messages the
// device's HID client received.
#include "session_fixture.hpp"

namespace orvane::simhelper {
namespace {

using namespace std::chrono_literals;

class HidSessionTest : public SessionTest {
protected:
    std::vector<HidMessage> sent() { return device->hidClient()->messages(); }

    // Key messages as (usage, down?) pairs.
    std::vector<std::pair<int, bool>> keys()
    {
        std::vector<std::pair<int, bool>> result;
        for (const auto& message : sent())
            if (auto* key = std::get_if<KeyboardMessage>(&message))
                result.emplace_back(key->usage, key->direction == PressDirection::down);
        return result;
    }

    void attachAt(const char* orientationOutput)
    {
        device->setOrientationOutput(orientationOutput);
        attach();
        device->hidClient()->clear();
    }
};

TEST_F(HidSessionTest, TouchesAreMappedThroughTheRotation)
{
    struct Case {
        const char* orientation; // the device's orientation state
        ScreenPoint native;
    };
    const Case cases[] = {{"1", {0.25, 0.75}}, {"4", {0.75, 0.75}}, {"2", {0.75, 0.25}}, {"3", {0.25, 0.25}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        attachAt(c.orientation);
        EXPECT_EQ(answer(R"({"cmd":"touch","x":0.25,"y":0.75,"id":1})"),
            nlohmann::json::parse(R"({"id":1,"ok":true,"message":"touch_dispatched","udid":"DEVICE-1"})"));
        EXPECT_EQ(sent(),
            (std::vector<HidMessage>{MouseMessage{c.native, MouseEventType::leftDown}, MouseMessage{c.native, MouseEventType::leftUp}}));
        answer(R"({"cmd":"detach"})");
    }
}

TEST_F(HidSessionTest, TouchPhasesAndClamping)
{
    attachAt("1");
    answer(R"({"cmd":"touch"})");
    answer(R"({"cmd":"touch","phase":"began","x":1.7,"y":-0.2})");
    answer(R"({"cmd":"touch","phase":"moved","x":"0.1","y":0.4})");
    answer(R"({"cmd":"touch","phase":"cancelled","x":0.3,"y":0.4})");
    EXPECT_EQ(sent(),
        (std::vector<HidMessage>{
            MouseMessage{{0.5, 0.5}, MouseEventType::leftDown},
            MouseMessage{{0.5, 0.5}, MouseEventType::leftUp},
            MouseMessage{{1.0, 0.0}, MouseEventType::leftDown},
            MouseMessage{{0.5, 0.4}, MouseEventType::leftDragged},
            MouseMessage{{0.3, 0.4}, MouseEventType::leftUp},
        }));

    device->hidClient()->clear();
    answer(R"({"cmd":"touch","phase":"swipe","x":0.0,"y":0.5,"toX":1.0})");
    auto swipe = sent();
    ASSERT_EQ(swipe.size(), 12u);
    EXPECT_EQ(swipe.front(), HidMessage(MouseMessage{{0.0, 0.5}, MouseEventType::leftDown}));
    for (int step = 1; step <= 10; ++step) {
        auto& drag = std::get<MouseMessage>(swipe[step]);
        EXPECT_EQ(drag.type, MouseEventType::leftDragged);
        EXPECT_NEAR(drag.point.x, step / 10.0, 1e-9);
        EXPECT_EQ(drag.point.y, 0.5);
    }
    EXPECT_EQ(swipe.back(), HidMessage(MouseMessage{{1.0, 0.5}, MouseEventType::leftUp}));
}

TEST_F(HidSessionTest, TouchFailures)
{
    attachAt("1");
    runtime->failBuilding(0); // mouse messages
    auto failed = answer(R"({"cmd":"touch"})");
    EXPECT_EQ(failed["message"], "IndigoHIDMessageForMouseNSEvent returned nil");
    EXPECT_EQ(failed["fallback_reason"], "IndigoHIDMessageForMouseNSEvent returned nil");
    EXPECT_EQ(answer(R"({"cmd":"touch","phase":"moved"})")["message"], "touch_dispatched") << "a drag that cannot be built is skipped";

    restart(ScriptedDeviceRuntime::fullProbe());
    attachAt("1");
    device->hidClient()->setDelivery(ScriptedHidClient::Delivery::fails, "device busy");
    EXPECT_EQ(answer(R"({"cmd":"touch","phase":"swipe"})")["message"], "device busy");
    EXPECT_EQ(sent().size(), 1u) << "the first failure ends the sequence";

    runtime->removeHidFunction(HidFunction::mouse);
    EXPECT_EQ(answer(R"({"cmd":"touch"})")["message"], "IndigoHIDMessageForMouseNSEvent unavailable");
}

TEST_F(HidSessionTest, AHungDeviceTimesOutAfterTwoSeconds)
{
    attachAt("1");
    device->hidClient()->setDelivery(ScriptedHidClient::Delivery::neverCompletes);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(answer(R"({"cmd":"touch","phase":"began"})")["message"], "Timed out waiting for HID dispatch");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
}

TEST_F(HidSessionTest, KeysPressModifiersAroundTheKey)
{
    attachAt("1");
    struct Case {
        const char* line;
        std::vector<std::pair<int, bool>> expected;
    };
    const Case cases[] = {
        {R"({"cmd":"key","text":"Hi!"})",
            {{225, true}, {11, true}, {11, false}, {225, false}, {12, true}, {12, false}, {225, true}, {30, true}, {30, false}, {225, false}}},
        {R"({"cmd":"key","key":"a","modifiers":["cmd","shift"]})",
            {{227, true}, {225, true}, {4, true}, {4, false}, {225, false}, {227, false}}},
        {R"({"cmd":"key","key":"A","modifiers":["shift"]})", {{225, true}, {4, true}, {4, false}, {225, false}}},
        {R"({"cmd":"key","key":"ArrowUp","modifiers":["hyper",7]})", {{82, true}, {82, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        device->hidClient()->clear();
        EXPECT_EQ(answer(c.line)["message"], "key_dispatched");
        EXPECT_EQ(keys(), c.expected);
    }
}

TEST_F(HidSessionTest, LongOrNonAsciiTextIsPasted)
{
    attachAt("1");
    for (std::string text : {std::string(65, 'a'), std::string("caf\xC3\xA9")}) {
        SCOPED_TRACE(text);
        device->hidClient()->clear();
        EXPECT_EQ(answer(nlohmann::json({{"cmd", "key"}, {"text", text}}).dump())["message"], "key_dispatched");
        EXPECT_EQ(device->pasteboardWrites().back(), text);
        EXPECT_EQ(keys(), (std::vector<std::pair<int, bool>>{{227, true}, {25, true}, {25, false}, {227, false}}));
    }
    device->hidClient()->clear();
    answer(nlohmann::json({{"cmd", "key"}, {"text", std::string(64, 'a')}}).dump());
    EXPECT_EQ(keys().size(), 128u) << "64 characters are typed";

    device->setPasteboardError("pasteboard refused");
    EXPECT_EQ(answer(R"({"cmd":"key","text":"\u00e9"})")["message"], "pasteboard refused");
}

TEST_F(HidSessionTest, KeyFailures)
{
    attachAt("1");
    const std::pair<const char*, const char*> cases[] = {
        {R"({"cmd":"key","key":"F5"})", "Unsupported key for HID keyboard: F5"},
        {R"({"cmd":"key"})", "Missing key or text"},
        {R"({"cmd":"key","text":5,"key":true})", "Missing key or text"},
    };
    for (const auto& [line, message] : cases) {
        auto failed = answer(line);
        EXPECT_EQ(failed["message"], message);
        EXPECT_EQ(failed["fallback_reason"], message);
    }

    // A modifier that cannot be pressed releases the ones already down.
    runtime->failBuilding(1, PressDirection::down);
    device->hidClient()->clear();
    EXPECT_EQ(answer(R"({"cmd":"key","key":"a","modifiers":["cmd"]})")["message"], "Failed to allocate modifier keyDown message");
    EXPECT_TRUE(keys().empty());
}

TEST_F(HidSessionTest, ButtonsAnswerFromTheirQueue)
{
    attachAt("1");
    EXPECT_EQ(answer(R"({"cmd":"button","button":"HOME","id":5})"),
        nlohmann::json::parse(R"({"id":5,"ok":true,"message":"button_dispatched","udid":"DEVICE-1"})"));
    EXPECT_EQ(sent(), (std::vector<HidMessage>{ButtonMessage{1, PressDirection::down}, ButtonMessage{1, PressDirection::up}}));

    device->hidClient()->clear();
    answer(R"({"cmd":"button","button":"app_switch"})");
    EXPECT_EQ(sent().size(), 4u) << "a double press";

    auto unknown = answer(R"({"cmd":"button","button":"Camera","id":6})");
    EXPECT_EQ(unknown["message"], "Unsupported button: Camera");
    EXPECT_EQ(unknown["id"], 6);

    // The answer is written later: a ping sent right after can answer first.
    device->hidClient()->clear();
    session->handleLine(R"({"cmd":"button","button":"power","duration_ms":300,"id":7})");
    session->handleLine(R"({"cmd":"ping","id":8})");
    session->drainQueues();
    auto lines = jsonLines(sink.take());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["id"], 8);
    EXPECT_EQ(lines[1]["id"], 7);
}

TEST_F(HidSessionTest, RotationUpdatesTheAngleAndAnnouncesTheNewSurface)
{
    attachAt("1");
    answer(R"({"cmd":"set_protocol","mode":"binary"})");
    session->handleLine(R"({"cmd":"rotate","id":3})");
    session->drainQueues();
    auto out = frames(sink.take());
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0].header.kind, FrameKind::surfaceChanged);
    EXPECT_EQ(out[0].header.flags, FrameFlags::landscape);
    EXPECT_EQ(out[0].header.width, 844);
    EXPECT_EQ(out[0].header.height, 390);
    EXPECT_EQ(nlohmann::json::parse(out[0].payload),
        nlohmann::json::parse(R"({"width":844,"height":390,"orientation":"landscape","angle":270})"));
    EXPECT_EQ(nlohmann::json::parse(out[1].payload), nlohmann::json::parse(R"({
        "id":3,"ok":true,"message":"rotated","orientation":"landscape","angle":270,"width":844,"height":390,
        "udid":"DEVICE-1"})"));
    EXPECT_EQ(sent(), (std::vector<HidMessage>{DeviceMotionMessage{{-1, 0, 0}}}));
    session->handleLine(R"({"cmd":"set_protocol","mode":"json"})");
    sink.take();

    auto unknown = answer(R"({"cmd":"rotate","direction":"Sideways"})");
    EXPECT_EQ(unknown["message"], "Unsupported rotate direction: Sideways");
    EXPECT_EQ(unknown["angle"], 270);
    EXPECT_EQ(unknown["orientation"], "landscape");
    EXPECT_EQ(answer(R"({"cmd":"rotate","direction":"LANDSCAPE_LEFT"})")["angle"], 270);
    EXPECT_EQ(answer(R"({"cmd":"rotate","direction":"right"})")["angle"], 0);

    // A still of the turned device is upright: its size is swapped.
    answer(R"({"cmd":"rotate","direction":"cw"})");
    auto still = answer(R"({"cmd":"capture_frame"})");
    EXPECT_EQ(still["frame"]["width"], 844);
    EXPECT_EQ(still["frame"]["height"], 390);

    runtime->removeHidFunction(HidFunction::deviceMotion);
    auto unavailable = answer(R"({"cmd":"rotate"})");
    EXPECT_EQ(unavailable["message"], "IndigoHIDMessageForDeviceMotionLiteEvent unavailable");
    EXPECT_EQ(unavailable["angle"], 90);
}

} // namespace
} // namespace orvane::simhelper
