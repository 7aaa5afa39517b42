// The sentences that name the platform: placeholders filled, and the Linux desktop's own words
// free of another platform's settings and desktop names.

#include "core/protocol/desktop_wording.hpp"
#include "linux/permissions/linux_desktop_wording.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(DesktopWordingTest, PlaceholdersAreFilledWherever)
{
    const std::tuple<std::string, std::string, int, std::string> rows[] = {
        {"app '{app}' waited {waited}ms", "Notes", 1500, "app 'Notes' waited 1500ms"},
        {"{app}{app}", "a{waited}", 7, "a{waited}a{waited}"},
        {"no placeholder {ap} {waited", "X", 1, "no placeholder {ap} {waited"},
        {"", "X", 0, ""},
    };
    for (const auto& [text, app, waited, expected] : rows)
        EXPECT_EQ(DesktopWording::filled(text, app, waited), expected) << text;
}

TEST(DesktopWordingTest, TheLinuxWordsNameNothingOfAnotherPlatform)
{
    const auto& linux = linuxDesktopWording();
    for (const auto* text : {&linux.accessibilityDenied, &linux.screenCaptureDenied, &linux.screenCaptureUnavailable, &linux.screenLocked,
             &linux.noWindowOnScreen, &linux.notBroughtForward, &linux.bringForward, &linux.accessibilityBlocked, &linux.windowServerLost}) {
        EXPECT_FALSE(text->empty());
        for (const char* word : {"macOS", "System Settings", "Stage Manager", "Space", "Screen Recording", "Settings >", "AX "})
            EXPECT_EQ(text->find(word), std::string::npos) << word << " in: " << *text;
    }
    EXPECT_EQ(DesktopWording::filled(linux.screenLocked, "Notes"),
        "The screen is currently locked. Please unlock the screen to allow accessibility control of 'Notes'.");
}

} // namespace
} // namespace orvane
