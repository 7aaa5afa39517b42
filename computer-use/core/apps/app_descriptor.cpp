#include "core/apps/app_descriptor.hpp"

#include "core/support/unicode_case.hpp"

#include <algorithm>
#include <string_view>

namespace orvane {

namespace {

constexpr std::string_view chromiumFamilyPrefixes[]
    = {"com.google.chrome", "com.microsoft.edgemac", "com.brave.browser", "com.operasoftware.opera", "com.vivaldi.vivaldi"};
constexpr std::string_view manualAccessibilityBundleIds[]
    = {"com.github.electron", "com.tinyspeck.slackmacgap", "com.spotify.client", "com.hnc.discord", "com.microsoft.teams2", "notion.id"};
constexpr std::string_view browserBundleIds[]
    = {"com.apple.safari", "org.mozilla.firefox", "company.thebrowser.browser", "app.zen-browser.zen"};
constexpr std::string_view browserNames[] = {"safari", "firefox", "arc", "zen"};
constexpr std::string_view browserNameWords[] = {"chrome", "chromium", "edge", "brave", "opera", "vivaldi"};

bool startsWithChromiumFamilyPrefix(std::string_view bundleId)
{
    return std::any_of(std::begin(chromiumFamilyPrefixes), std::end(chromiumFamilyPrefixes),
        [&](std::string_view prefix) { return bundleId.starts_with(prefix); });
}

template <typename List> bool contains(const List& list, std::string_view text)
{
    return std::find(std::begin(list), std::end(list), text) != std::end(list);
}

} // namespace

bool AppDescriptor::needsManualAccessibilityMode() const
{
    if (!bundleId)
        return false;
    const auto lowered = UnicodeCase::lowercased(*bundleId);
    return startsWithChromiumFamilyPrefix(lowered) || contains(manualAccessibilityBundleIds, lowered);
}

bool AppDescriptor::isKnownBrowser() const
{
    const auto bundle = UnicodeCase::lowercased(bundleId.value_or(""));
    const auto loweredName = UnicodeCase::lowercased(name);
    if (contains(browserBundleIds, bundle) || startsWithChromiumFamilyPrefix(bundle) || contains(browserNames, loweredName))
        return true;
    return std::any_of(std::begin(browserNameWords), std::end(browserNameWords),
        [&](std::string_view word) { return loweredName.find(word) != std::string::npos; });
}

} // namespace orvane
