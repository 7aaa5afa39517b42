#include "core/apps/app_inventory.hpp"
#include "core/protocol/provider_error.hpp"
#include "provider/provider.hpp"
#include "scripted/scripted_workspace.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

constexpr std::int32_t selfPid = 999;

class AppInventoryTest : public ::testing::Test {
protected:
    AppInventoryTest()
    {
        workspace_.add({.pid = 30, .localizedName = " zed\n", .bundleIdentifier = "org.example.Zed"})
            .add({.pid = 20,
                .localizedName = "Calculator",
                .bundleIdentifier = "org.gnome.Calculator",
                .executablePath = "/usr/bin/gnome-calculator",
                .isActive = true})
            .add({.pid = 40, .localizedName = "alpha", .bundleIdentifier = std::nullopt, .executablePath = "/usr/bin/alpha"})
            .add({.pid = 41, .localizedName = "", .executablePath = "/opt/beta/bin/Beta"})
            .add({.pid = 42, .localizedName = "", .executablePath = std::nullopt})
            .add({.pid = 43, .localizedName = "Tray", .activationPolicy = ActivationPolicy::accessory})
            .add({.pid = 44, .localizedName = "Gone", .isTerminated = true})
            .add({.pid = 45, .localizedName = "Dead"})
            .add({.pid = 30, .localizedName = "Duplicate"})
            .add({.pid = 0, .localizedName = "Kernel"})
            .add({.pid = 50, .localizedName = "KeePassXC", .bundleIdentifier = "org.keepassxc.KeePassXC"});
        workspace_.markProcessGone(45);
    }

    std::string errorOf(std::string_view query)
    {
        try {
            inventory_.resolveApp(query);
        } catch (const ProviderError& error) {
            return error.code() + ": " + error.message();
        }
        return "resolved";
    }

    ScriptedWorkspace workspace_;
    AppInventory inventory_{workspace_, selfPid};
};

TEST_F(AppInventoryTest, ListsRegularLiveAppsActiveFirstThenByName)
{
    std::vector<std::pair<std::int32_t, std::string>> listed;
    for (const auto& app : inventory_.listApps())
        listed.emplace_back(app.pid, app.name);
    EXPECT_EQ(listed,
        (std::vector<std::pair<std::int32_t, std::string>>{{20, "Calculator"}, {40, "alpha"}, {41, "Beta"}, {50, "KeePassXC"}, {30, "zed"}}));
}

TEST_F(AppInventoryTest, ListAppsAnswersThroughTheProvider)
{
    Provider provider(ProviderEnvironment{.platform = "linux", .workspace = &workspace_, .selfPid = selfPid});
    const auto answer = provider.handle("listApps", {{"ignored", JSONValue(1)}});
    EXPECT_EQ(answer["apps"].size(), 5u);
    EXPECT_EQ(answer["apps"][0], nlohmann::json::parse(R"({"name":"Calculator","bundleId":"org.gnome.Calculator","pid":20,
        "isRunning":true,"lastUsedAt":null,"useCount":null})"));
    EXPECT_TRUE(answer["apps"][1]["bundleId"].is_null());
    EXPECT_TRUE(answer["apps"][1]["pid"].is_number_integer());
}

TEST_F(AppInventoryTest, ResolvesNamesBundleIdsPidsAndSystem)
{
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"  calculator\n", 20},
        {"ORG.GNOME.CALCULATOR", 20},
        {"Zed", 30},
        {"system", 20},
        {"SYSTEM", 20},
        {"pid:43", 43},
        {"pid:+40", 40},
        {"beta", 41},
        // The executable's file name, after every display name and bundle id.
        {"gnome-calculator", 20},
        {"Gnome-Calculator", 20},
    };
    for (const auto& [query, pid] : cases)
        EXPECT_EQ(inventory_.resolveApp(query).pid, pid) << query;
    EXPECT_EQ(inventory_.resolveApp("pid:42").name, "pid:42");
}

TEST_F(AppInventoryTest, RefusesEmptyUnknownAndBlockedQueries)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" \n", "invalid_argument: app query must not be empty"},
        {"pid:", "app_not_found: app 'pid:' not found"},
        {"pid:0", "app_not_found: app 'pid:0' not found"},
        {"pid:-4", "app_not_found: app 'pid:-4' not found"},
        {"pid:abc", "app_not_found: app 'pid:abc' not found"},
        {"pid:77", "app_not_found: app 'pid:77' not found"},
        {"Tray", "app_not_found: app 'Tray' not found"},
        {" Bitwarden ", "app_blocked: app 'Bitwarden' is blocked for safety"},
        {"com.1password.1password", "app_blocked: app 'com.1password.1password' is blocked for safety"},
        {"KeePassXC", "app_blocked: app 'KeePassXC' is blocked for safety"},
        {"pid:50", "app_blocked: app 'org.keepassxc.KeePassXC' is blocked for safety"},
    };
    for (const auto& [query, error] : cases)
        EXPECT_EQ(errorOf(query), error) << query;
}

TEST(AppInventorySafetyTest, SystemSkipsABlockedActiveApp)
{
    ScriptedWorkspace workspace;
    workspace.add({.pid = 5, .localizedName = "Editor"}).add({.pid = 6, .localizedName = "Bitwarden", .isActive = true});
    AppInventory inventory(workspace, selfPid);
    EXPECT_EQ(inventory.resolveApp("system").pid, 5);

    ScriptedWorkspace onlyBlocked;
    onlyBlocked.add({.pid = 6, .localizedName = "Bitwarden", .isActive = true});
    AppInventory blocked(onlyBlocked, selfPid);
    try {
        blocked.resolveApp("system");
        ADD_FAILURE() << "resolved";
    } catch (const ProviderError& error) {
        EXPECT_EQ(error.message(), "app 'system' not found");
    }
}

TEST(AppInventorySafetyTest, SelfControlIsRefusedButObservationAllowed)
{
    ScriptedWorkspace workspace;
    workspace.add({.pid = selfPid, .localizedName = "helper"})
        .add({.pid = 7, .localizedName = "Host", .bundleIdentifier = "com.mirendal.orvane.Desktop"})
        .add({.pid = 8, .localizedName = "Orvane Computer Use.app"})
        .add({.pid = 9, .localizedName = "x", .executablePath = "/opt/Orvane/orvane"})
        .add({.pid = 10, .localizedName = "Mousepad", .bundleIdentifier = "org.xfce.mousepad"});
    AppInventory inventory(workspace, selfPid);
    for (std::int32_t pid : {selfPid, 7, 8, 9}) {
        const auto app = inventory.resolveApp("pid:" + std::to_string(pid));
        EXPECT_TRUE(inventory.isSelfAppDescriptor(app)) << pid;
        EXPECT_THROW(inventory.rejectSelfControl(app), ProviderError);
    }
    const auto host = inventory.resolveApp("pid:7");
    try {
        inventory.rejectSelfControl(host);
    } catch (const ProviderError& error) {
        EXPECT_EQ(error.code(), "app_blocked");
        EXPECT_EQ(error.message(),
            "controlling 'com.mirendal.orvane.Desktop' is blocked for safety; read-only screenshots and state inspection are allowed");
    }
    EXPECT_NO_THROW(inventory.rejectSelfControl(inventory.resolveApp("mousepad")));
}

TEST(AppInventorySafetyTest, BlockedPidsAreFoundByAppOrExecutable)
{
    ScriptedWorkspace workspace;
    workspace.add({.pid = 5, .localizedName = "Vault", .bundleIdentifier = "com.bitwarden.desktop"}).add({.pid = 6, .localizedName = "Editor"});
    workspace.setProcessExecutablePath(7, "/usr/bin/keepassxc");
    workspace.setProcessExecutablePath(8, "/usr/bin/mousepad");
    AppInventory inventory(workspace, selfPid);
    EXPECT_TRUE(inventory.isBlockedPid(5));
    EXPECT_FALSE(inventory.isBlockedPid(6));
    EXPECT_TRUE(inventory.isBlockedPid(7));
    EXPECT_FALSE(inventory.isBlockedPid(8));
    EXPECT_FALSE(inventory.isBlockedPid(0));
    EXPECT_FALSE(inventory.isBlockedPid(-7));
}

} // namespace
} // namespace orvane
