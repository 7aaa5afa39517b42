#include "core/apps/app_descriptor.hpp"
#include "core/apps/credential_blocklist.hpp"
#include "core/support/text_trimming.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace B = CredentialBlocklist;

TEST(CredentialBlocklistTest, TablesHoldEveryEntryInLowerCase)
{
    EXPECT_EQ(B::blockedBundleIds.size(), 33u);
    EXPECT_EQ(B::blockedAppNames.size(), 29u);
    for (auto list : {&B::blockedBundleIds, &B::blockedAppNames}) {
        for (auto entry : *list)
            EXPECT_EQ(std::string(entry), TextTrimming::asciiLowercased(entry));
    }
}

TEST(CredentialBlocklistTest, AppNamesAreMatchedThroughPathsSuffixesAndVersions)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1Password 7", true},
        {"KeePassXC-2.7.10", true},
        {"Bitwarden.app", true},
        {"/Applications/Keeper Password Manager.app/", true},
        {"Authy Desktop", true},
        {"keepassium", false},
        {"keeper 10", true},
        {"keeper-beta", true},
        {"keeperx", false},
        {"C:\\Programs\\KeePass.exe", true},
        {"seahorse", true},
        {"/usr/bin/seahorse", true},
        {"Bitwarden v2024.1", true},
        {"Bitwarden_beta", true},
        {"Dashlane 2.x", true},
        {"gnome-calculator", false},
        {"", false},
        {"   ", false},
        {"//", false},
        {"passwords", true},
        {"Passwords Helper", true},
        {"passwordsafe", false},
    };
    for (const auto& [name, blocked] : cases)
        EXPECT_EQ(B::isBlockedAppName(name), blocked) << name;
    EXPECT_FALSE(B::isBlockedAppName(std::nullopt));
}

TEST(CredentialBlocklistTest, BundleIdsIgnoreAsciiCaseAndBlanks)
{
    EXPECT_TRUE(B::isBlockedBundleId(" Com.Bitwarden.Desktop\n"));
    EXPECT_TRUE(B::isBlockedBundleId("ORG.KEEPASSXC.KEEPASSXC"));
    EXPECT_FALSE(B::isBlockedBundleId("com.bitwarden.desktop.helper"));
    EXPECT_FALSE(B::isBlockedBundleId(""));
    EXPECT_FALSE(B::isBlockedBundleId(std::nullopt));
    EXPECT_TRUE(B::isBlocked(std::nullopt, {std::nullopt, "Gedit", "KeePassXC"}));
    EXPECT_TRUE(B::isBlocked("com.authy.authy-mac", {}));
    EXPECT_FALSE(B::isBlocked("org.gnome.Calculator", {"Calculator", std::nullopt}));
}

TEST(CredentialBlocklistTest, NormalisesBasenamesAndStripsVersions)
{
    const std::vector<std::pair<std::string, std::string>> basenames = {
        {" /Applications/Foo.app/ ", "foo"},
        {"C:\\x\\Bar.EXE", "bar"},
        {"//", ""},
        {"plain", "plain"},
        {"a/b\\c", "c"},
        {"Name.App", "name"},
    };
    for (const auto& [text, base] : basenames)
        EXPECT_EQ(B::normalizeAppBasename(text), base) << text;
    const std::vector<std::pair<std::string, std::string>> versions = {
        {"keepassxc-2.7.10", "keepassxc"},
        {"app v2", "app"},
        {"app vv", "app vv"},
        {"app 2.x", "app 2.x"},
        {"app", "app"},
        {"app-", "app-"},
        {"one two_3", "one two"},
    };
    for (const auto& [text, stripped] : versions)
        EXPECT_EQ(B::stripVersionSuffix(text), stripped) << text;
}

TEST(AppDescriptorTest, ClassifiesBrowsersAndManualAccessibilityApps)
{
    struct Case {
        std::string name;
        std::optional<std::string> bundleId;
        bool manual;
        bool browser;
    };
    const std::vector<Case> cases = {
        {"Google Chrome", "com.google.Chrome.canary", true, true},
        {"Slack", "com.tinyspeck.slackmacgap", true, false},
        {"Slack", "com.tinyspeck.slackmacgap.helper", false, false},
        {"Safari", "com.apple.Safari", false, true},
        {"Zen", std::nullopt, false, true},
        {"Chromium", "chromium", false, true},
        {"Microsoft Edge Beta", "org.example.edge", false, true},
        {"Notes", "com.example.notes", false, false},
        {"Ledger", "org.example.ledger", false, true},
    };
    for (const auto& testCase : cases) {
        AppDescriptor app{testCase.name, testCase.bundleId, 1, {}};
        EXPECT_EQ(app.needsManualAccessibilityMode(), testCase.manual) << testCase.name;
        EXPECT_EQ(app.isKnownBrowser(), testCase.browser) << testCase.name;
    }
}

} // namespace
} // namespace orvane
