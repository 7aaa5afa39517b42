#include "core/protocol/handshake.hpp"

#include "core/protocol/provider_constants.hpp"

namespace orvane::Handshake {

nlohmann::json capabilityDescription(const std::string& platform)
{
    using nlohmann::json;
    json actions = json::object();
    for (const char* action : {"click", "rightClick", "doubleClick", "moveCursor", "typeText", "pressKey", "hotkey", "pasteText", "scroll",
             "drag", "setValue", "performAction", "selectText", "launchApp", "bringToFront", "killApp"})
        actions[action] = true;
    return {
        {"platform", platform},
        {"provider", std::string(ProviderConstants::providerName)},
        {"providerVersion", std::string(ProviderConstants::providerVersion)},
        {"protocolVersion", ProviderConstants::providerProtocolVersion},
        {"supports",
            {
                {"apps", {{"list", true}, {"bundleIds", true}, {"pids", true}, {"launchBackground", true}, {"kill", true}}},
                {"windows", {{"list", true}, {"targetById", true}, {"targetByIndex", true}, {"focus", true}, {"moveResize", false}}},
                {"observation",
                    {{"observe", true}, {"desktopState", true}, {"screenshot", true}, {"annotatedScreenshot", true},
                        {"elementFrames", true}, {"ocr", true}}},
                {"delivery", {{"auto", true}, {"background", true}, {"foreground", true}, {"backgroundDelivery", true}, {"overlay", true}}},
                {"actions", actions},
                {"surfaces", {{"menus", false}, {"dialogs", false}, {"dock", false}, {"menubar", false}}},
                // Smaller observations: methods and parameters beyond the six groups above.
                {"economy",
                    {{"find", true}, {"waitFor", true}, {"diff", true}, {"marks", true}, {"zoom", true}, {"budget", true}, {"batch", true}}},
            }},
    };
}

} // namespace orvane::Handshake
