#include "provider/provider.hpp"

#include "core/protocol/provider_error.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(ProviderDispatchTest, HandshakeAnswersTheCapabilityDescriptionWhateverTheParams)
{
    Provider provider(ProviderEnvironment{"linux"});
    const auto expected = nlohmann::json::parse(R"({
      "platform":"linux","provider":"orvane-computer-use-macos","providerVersion":"2.0.0","protocolVersion":2,
      "supports":{
        "apps":{"list":true,"bundleIds":true,"pids":true,"launchBackground":true,"kill":true},
        "windows":{"list":true,"targetById":true,"targetByIndex":true,"focus":true,"moveResize":false},
        "observation":{"observe":true,"desktopState":true,"screenshot":true,"annotatedScreenshot":true,"elementFrames":true,"ocr":true},
        "delivery":{"auto":true,"background":true,"foreground":true,"backgroundDelivery":true,"overlay":true},
        "actions":{"click":true,"rightClick":true,"doubleClick":true,"moveCursor":true,"typeText":true,"pressKey":true,
                   "hotkey":true,"pasteText":true,"scroll":true,"drag":true,"setValue":true,"performAction":true,
                   "selectText":true,"launchApp":true,"bringToFront":true,"killApp":true},
        "surfaces":{"menus":false,"dialogs":false,"dock":false,"menubar":false},
        "economy":{"find":true,"waitFor":true,"diff":true,"marks":true,"zoom":true,"budget":true,"batch":true}}})");
    EXPECT_EQ(provider.handle("handshake", {}), expected);
    EXPECT_EQ(provider.handle("handshake", {{"anything", JSONValue(3)}}), expected);
    EXPECT_TRUE(provider.handle("handshake", {})["protocolVersion"].is_number_integer());
}

TEST(ProviderDispatchTest, UnknownMethodsAreRefusedQuotingTheNameAsSent)
{
    Provider provider(ProviderEnvironment{"linux"});
    for (const std::string method : {"Observe", "terminate", "", "handShake", "nope 'x'"}) {
        try {
            provider.handle(method, {});
            ADD_FAILURE() << method << " was accepted";
        } catch (const ProviderError& error) {
            EXPECT_EQ(error.code(), "invalid_argument");
            EXPECT_EQ(error.message(), "unknown method '" + method + "'");
        }
    }
}

} // namespace
} // namespace orvane
