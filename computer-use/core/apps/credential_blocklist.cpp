#include "core/apps/credential_blocklist.hpp"

#include "core/support/text_trimming.hpp"
#include "core/support/utf8.hpp"

#include <algorithm>

namespace orvane::CredentialBlocklist {

const std::vector<std::string_view> blockedBundleIds = {
    "com.apple.keychainaccess",
    "com.apple.passwords",
    "com.apple.securityagent",
    "com.apple.localauthentication.uiagent",
    "com.apple.autofillpanelservice",
    "com.1password.1password",
    "com.1password.1password-launcher",
    "com.1password.safari",
    "com.1password.browser-support",
    "2bua8c4s2c.com.1password.browser-helper",
    "com.agilebits.onepassword-osx",
    "com.agilebits.onepassword4",
    "com.agilebits.onepassword7",
    "com.agilebits.onepassword7-updater",
    "2bua8c4s2c.com.agilebits.onepassword7-helper",
    "com.bitwarden.desktop",
    "com.dashlane.dashlane",
    "com.dashlane.dashlanephonefinal",
    "com.lastpass.lastpass",
    "com.nordsec.nordpass",
    "me.proton.pass.electron",
    "me.proton.pass.catalyst",
    "org.keepassxc.keepassxc",
    "in.sinew.enpass-desktop",
    "com.callpod.keeperdesktop",
    "com.keepersecurity.keeper",
    "com.keepersecurity.passwordmanager",
    "com.markmcguill.strongbox.mac",
    "com.markmcguill.strongbox.mac.pro",
    "com.markmcguill.strongbox.mac.zero",
    "com.hicknhacksoftware.macpass",
    "com.authy.authy-mac",
    "com.yubico.yubioath",
};

const std::vector<std::string_view> blockedAppNames = {
    "keychain access",
    "passwords",
    "securityagent",
    "security agent",
    "localauthentication",
    "autofillpanelservice",
    "1password",
    "bitwarden",
    "dashlane",
    "lastpass",
    "nordpass",
    "proton pass",
    "protonpass",
    "proton-pass",
    "keepassxc",
    "keepass",
    "keepass2",
    "seahorse",
    "kwalletmanager5",
    "kwalletmanager",
    "enpass",
    "keeper",
    "keeper password manager",
    "strongbox",
    "macpass",
    "authy",
    "authy desktop",
    "yubico authenticator",
    "yubioath",
};

namespace {

using TextTrimming::trimmedWhitespaceAndNewlines;

bool isPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool isBundleIdInList(std::string_view bundleId)
{
    const auto trimmed = trimmedWhitespaceAndNewlines(bundleId);
    if (trimmed.empty())
        return false;
    const auto lowered = TextTrimming::asciiLowercased(trimmed);
    return std::find(blockedBundleIds.begin(), blockedBundleIds.end(), lowered) != blockedBundleIds.end();
}

} // namespace

bool isBlockedBundleId(const std::optional<std::string>& bundleId)
{
    return bundleId && isBundleIdInList(*bundleId);
}

std::string normalizeAppBasename(std::string_view text)
{
    auto trimmed = trimmedWhitespaceAndNewlines(text);
    while (!trimmed.empty() && isPathSeparator(trimmed.back()))
        trimmed.pop_back();
    trimmed = trimmedWhitespaceAndNewlines(trimmed);
    if (trimmed.empty())
        return "";
    const auto lastSeparator = trimmed.find_last_of("/\\");
    auto base = TextTrimming::asciiLowercased(trimmedWhitespaceAndNewlines(lastSeparator == std::string::npos
            ? trimmed
            : trimmed.substr(lastSeparator + 1)));
    if (base.ends_with(".app") || base.ends_with(".exe"))
        base.resize(base.size() - 4);
    return trimmedWhitespaceAndNewlines(base);
}

std::string stripVersionSuffix(std::string_view text)
{
    auto trimmed = trimmedWhitespaceAndNewlines(text);
    const auto scalars = Utf8::decode(trimmed);
    std::size_t separator = scalars.size();
    for (std::size_t position = scalars.size(); position-- > 0;) {
        const char32_t scalar = scalars[position];
        if (TextTrimming::isWhitespaceOrNewline(scalar) || scalar == U'-' || scalar == U'_') {
            separator = position;
            break;
        }
    }
    if (separator == scalars.size())
        return trimmed;
    const auto suffix = trimmedWhitespaceAndNewlines(Utf8::encode(scalars.substr(separator + 1)));
    const bool versionLike = !suffix.empty()
        && std::all_of(suffix.begin(), suffix.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == 'v'; })
        && std::any_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!versionLike)
        return trimmed;
    return trimmedWhitespaceAndNewlines(Utf8::encode(scalars.substr(0, separator)));
}

bool isBlockedAppName(const std::optional<std::string>& name)
{
    if (!name || trimmedWhitespaceAndNewlines(*name).empty())
        return false;
    const auto base = normalizeAppBasename(*name);
    if (base.empty())
        return false;
    const auto stripped = stripVersionSuffix(base);
    for (std::string_view entry : blockedAppNames) {
        if (base == entry || stripped == entry)
            return true;
        if (base.size() > entry.size() && std::string_view(base).starts_with(entry)) {
            const auto following = Utf8::decode(std::string_view(base).substr(entry.size()));
            const char32_t next = following.empty() ? 0 : following.front();
            if (TextTrimming::isWhitespaceOrNewline(next) || next == U'-' || next == U'_' || next == U'.' || (next >= U'0' && next <= U'9'))
                return true;
        }
    }
    return false;
}

bool isBlocked(const std::optional<std::string>& bundleId, const std::vector<std::optional<std::string>>& names)
{
    if (isBlockedBundleId(bundleId))
        return true;
    return std::any_of(names.begin(), names.end(), [](const std::optional<std::string>& name) { return isBlockedAppName(name); });
}

} // namespace orvane::CredentialBlocklist
