// The device's accessibility tree and pasteboard over the scripted device.
#include "session_fixture.hpp"

namespace orvane::simhelper {
namespace {

using namespace std::chrono_literals;

class DeviceServicesTest : public SessionTest {};

TEST_F(DeviceServicesTest, AxTreeWalksTheFrontmostApplicationOnce)
{
    auto app = ScriptedElement::make("application", "Notes", ElementFrame{0, 0, 390, 844});
    auto toolbar = app->add(ScriptedElement::make("toolbar", std::nullopt));
    toolbar->add(ScriptedElement::make("button", "Save", ElementFrame{10, 20, 80, 30}));
    translator->setFrontmostApplication("DEVICE-1", app);
    attach();
    EXPECT_EQ(answer(R"({"cmd":"ax_tree","id":2})"), nlohmann::json::parse(R"({
        "id":2,"ok":true,"message":"ax_tree_ok","udid":"DEVICE-1","ax_nodes":[
          {"index":0,"role":"application","name":"Notes","x":0.0,"y":0.0,"width":390.0,"height":844.0},
          {"index":1,"role":"button","name":"Save","x":10.0,"y":20.0,"width":80.0,"height":30.0}]})"));
    answer(R"({"cmd":"ax_tree"})");
    EXPECT_EQ(translator->registrations(), std::vector<std::string>{"DEVICE-1"}) << "registered once, under the UDID";

    answer(R"({"cmd":"shutdown"})");
    EXPECT_EQ(translator->unregistrations(), std::vector<std::string>{"DEVICE-1"});
}

TEST_F(DeviceServicesTest, AxTreeUsesTheDeviceTokenThenTheDeviceRoute)
{
    device->setTranslationToken("token-7");
    translator->setFrontmostApplication("DEVICE-1", ScriptedElement::make("application", "wrong token"));
    device->setAccessibilityElement(ScriptedElement::make("window", "Device root"));
    attach();
    auto tree = answer(R"({"cmd":"ax_tree"})");
    EXPECT_EQ(translator->registrations(), std::vector<std::string>{"token-7"});
    ASSERT_EQ(tree["ax_nodes"].size(), 1u);
    EXPECT_EQ(tree["ax_nodes"][0]["name"], "Device root");
}

TEST_F(DeviceServicesTest, AxTreeFailures)
{
    attach();
    EXPECT_EQ(answer(R"({"cmd":"ax_tree","id":1})"), nlohmann::json::parse(R"({
        "id":1,"ok":false,"udid":"DEVICE-1",
        "message":"Headless AX tree unavailable: AXPTranslator returned no nodes for DEVICE-1",
        "fallback_reason":"Headless AX tree unavailable: AXPTranslator returned no nodes for DEVICE-1"})"));
    EXPECT_EQ(answer(R"({"cmd":"ax_tree","udid":"GONE"})")["message"], "Headless AX tree unavailable: SimDevice not found for GONE");
}

TEST_F(DeviceServicesTest, SetPasteboardWritesTheDevicePasteboard)
{
    EXPECT_EQ(answer(R"({"cmd":"set_pasteboard","udid":"DEVICE-1","id":1})"),
        nlohmann::json::parse(R"({"id":1,"ok":true,"message":"pasteboard_updated","udid":"DEVICE-1"})"));
    attach();
    answer(R"({"cmd":"set_pasteboard","text":"copied"})");
    EXPECT_EQ(device->pasteboardWrites(), (std::vector<std::string>{"", "copied"}));
    device->setPasteboardError("simctl pbcopy timed out");
    auto failed = answer(R"({"cmd":"set_pasteboard","text":"x"})");
    EXPECT_EQ(failed["message"], "simctl pbcopy timed out");
    EXPECT_EQ(failed["fallback_reason"], "simctl pbcopy timed out");
    EXPECT_EQ(answer(R"({"cmd":"set_pasteboard","udid":"GONE"})")["message"], "SimDevice GONE not found");
}

TEST_F(DeviceServicesTest, PasteboardSyncPushesHostChangesButNotConcealedOrEchoedOnes)
{
    auto& host = runtime->scriptedHostPasteboard();
    host.copy({"public.utf8-plain-text"});
    attach();
    EXPECT_EQ(answer(R"({"cmd":"set_pasteboard_sync","enabled":true,"id":1})"),
        nlohmann::json::parse(R"({"id":1,"ok":true,"message":"pasteboard_sync_enabled","udid":"DEVICE-1"})"));
    EXPECT_EQ(device->pasteboardConnectionCalls(), (std::vector<std::string>{"enable", "push"}));

    auto callsAfter = [&](std::chrono::milliseconds wait) {
        std::this_thread::sleep_for(wait);
        session->drainQueues();
        return device->pasteboardConnectionCalls();
    };
    host.copy({"public.utf8-plain-text"});
    host.copy({"public.utf8-plain-text"});
    EXPECT_EQ(callsAfter(700ms), (std::vector<std::string>{"enable", "push", "push"})) << "two copies, one push";

    host.copy({"public.utf8-plain-text", "org.nspasteboard.ConcealedType"});
    EXPECT_EQ(callsAfter(700ms).size(), 3u) << "a concealed copy stays on the host";

    // A device copy applied to the host is not pushed back.
    auto delegate = device->pasteboardDelegate();
    ASSERT_TRUE(delegate->shouldApplySnapshot());
    host.copy({"public.utf8-plain-text"});
    delegate->didApplySnapshot(host.changeCount());
    EXPECT_EQ(callsAfter(700ms).size(), 3u);

    EXPECT_EQ(answer(R"({"cmd":"set_pasteboard_sync","enabled":"yes"})")["message"], "pasteboard_sync_disabled");
    EXPECT_EQ(device->pasteboardConnectionCalls().back(), "disable");
    EXPECT_FALSE(delegate->shouldApplySnapshot());
    host.copy({"public.utf8-plain-text"});
    EXPECT_EQ(callsAfter(700ms).size(), 4u) << "nothing is pushed once the sync is off";
    EXPECT_EQ(answer(R"({"cmd":"set_pasteboard_sync","enabled":false})")["message"], "pasteboard_sync_disabled");
}

TEST_F(DeviceServicesTest, PasteboardSyncStartFailures)
{
    attach();
    device->setPasteboardConnectError("Cannot lookup SimPasteboardInterface port");
    auto failed = answer(R"({"cmd":"set_pasteboard_sync","enabled":true})");
    EXPECT_EQ(failed["message"], "Cannot lookup SimPasteboardInterface port");
    EXPECT_EQ(failed["fallback_reason"], "Cannot lookup SimPasteboardInterface port");
    runtime->setHasPasteboardInterface(false);
    EXPECT_EQ(answer(R"({"cmd":"set_pasteboard_sync","enabled":true})")["message"], "SimPasteboardInterface class unavailable");
    runtime->setHasPasteboardInterface(true);
    EXPECT_EQ(answer(R"({"cmd":"set_pasteboard_sync","enabled":true,"udid":"GONE"})")["message"], "SimDevice GONE not found");
}

} // namespace
} // namespace orvane::simhelper
