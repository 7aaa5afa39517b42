// Which AT-SPI objects the backend leaves out of their parent's children, per toolkit, and which
// names it takes for a GTK 4 widget's class name.

#include "linux/atspi/atspi_visibility.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace V = AtspiVisibility;

TEST(AtspiVisibilityTest, ToolkitsGetTheirPolicies)
{
    struct Row {
        const char* name;
        const char* version;
        bool showingMaintained;
        bool emptyFrameHides;
        bool classNamesAsNames;
    };
    const Row rows[] = {
        {"GTK", "4.8.3", false, true, true},
        // GTK 3 applications, LibreOffice's GTK 3 plugin among them.
        {"gtk", "3.24.38", true, true, false},
        {"Chromium", "156.0", true, false, false},
        {"Gecko", "115.0", true, false, false},
        {"Qt", "6.4.2", true, false, false},
        {"", "", true, false, false},
    };
    for (const auto& row : rows) {
        const auto policy = V::policyFor(row.name, row.version);
        EXPECT_EQ(policy.showingMaintained, row.showingMaintained) << row.name;
        EXPECT_EQ(policy.emptyFrameHides, row.emptyFrameHides) << row.name;
        EXPECT_EQ(policy.classNamesAsNames, row.classNamesAsNames) << row.name;
    }
}

TEST(AtspiVisibilityTest, ChildrenThatDoNotShowAreLeftOut)
{
    const auto gtk3 = V::policyFor("gtk", "3.24.38");
    const auto gtk4 = V::policyFor("GTK", "4.8.3");
    const auto web = V::policyFor("Chromium", "156.0");
    struct Row {
        const char* what;
        V::Policy policy;
        V::Parent parent;
        V::ChildFacts child;
        bool hidden;
    };
    const V::ChildFacts shown{true, true, true, Size{80, 20}};
    const V::ChildFacts visibleOnly{true, true, false, Size{80, 20}};
    const V::ChildFacts neither{true, false, false, Size{80, 20}};
    const V::ChildFacts unknownStates{false, false, false, Size{80, 20}};
    const V::ChildFacts flat{true, true, true, Size{1280, 0}};
    const V::ChildFacts flatWithoutFrame{true, true, true, std::nullopt};
    const Row rows[] = {
        {"a shown button", gtk3, V::Parent::other, shown, false},
        {"a hidden toolbar button", gtk3, V::Parent::other, neither, true},
        {"a hidden web panel", web, V::Parent::other, neither, true},
        {"a web element scrolled out of view", web, V::Parent::other, visibleOnly, false},
        {"a GTK 3 widget scrolled out of view", gtk3, V::Parent::other, visibleOnly, false},
        {"an item of a closed GTK 3 menu", gtk3, V::Parent::menu, visibleOnly, true},
        {"an item of an open menu", gtk3, V::Parent::menu, shown, false},
        {"a closed <select>'s option", web, V::Parent::menu, neither, true},
        // GTK 4 marks only windows showing.
        {"an item of a GTK 4 menu", gtk4, V::Parent::menu, visibleOnly, false},
        {"a GTK 4 widget", gtk4, V::Parent::other, visibleOnly, false},
        {"a collapsed GTK 4 info bar", gtk4, V::Parent::other, V::ChildFacts{true, true, false, Size{690, 0}}, true},
        {"LibreOffice's empty second menu bar", gtk3, V::Parent::other, flat, true},
        {"a web element of no height", web, V::Parent::other, flat, false},
        {"a GTK widget without a frame", gtk3, V::Parent::other, flatWithoutFrame, false},
        {"a child whose states failed", gtk3, V::Parent::menu, unknownStates, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(V::isHidden(row.policy, row.parent, row.child), row.hidden) << row.what;

    // The prefetch walk decides by states before the frame is in; the frame is needed only where
    // the states leave the child shown and sizes count.
    EXPECT_TRUE(V::isHiddenByStates(gtk3, V::Parent::menu, visibleOnly));
    EXPECT_FALSE(V::isHiddenByStates(gtk3, V::Parent::other, flat));
    EXPECT_TRUE(V::needsFrame(gtk3, V::Parent::other, flat));
    EXPECT_FALSE(V::needsFrame(gtk3, V::Parent::other, neither));
    EXPECT_FALSE(V::needsFrame(web, V::Parent::other, flat));
}

TEST(AtspiVisibilityTest, ClassNamesAreToldFromNames)
{
    struct Row {
        const char* name;
        bool className;
    };
    const Row rows[] = {
        {"GtkMenuButton", true},
        {"AdwGizmo", true},
        {"GtkBox", true},
        {"EditorPage", true},
        {"GtkSourceView", true},
        {"AdwTabBar", true},
        {"Gtk4Widget", true},
        // Names people read.
        {"Open", false},
        {"New tab (Ctrl+T)", false},
        {"Save As", false},
        {"OK", false},
        {"PDF", false},
        {"iPhone", false},
        {"7 7", false},
        {"Gtk-Box", false},
        {"", false},
        {"A", false},
        {"ABCdef", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(V::looksLikeClassName(row.name), row.className) << row.name;
}

TEST(AtspiVisibilityTest, TextOfEmbeddedObjectsAloneIsNotReadable)
{
    struct Row {
        const char* text;
        bool readable;
    };
    const Row rows[] = {
        {"\xEF\xBF\xBC", false},
        {"\xEF\xBF\xBC\xEF\xBF\xBC", false},
        {" \xEF\xBF\xBC\n", false},
        {"", false},
        {"Banana", true},
        {"\xEF\xBF\xBC Banana", true},
        {"\xC3\xA9", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(V::hasReadableText(row.text), row.readable) << row.text;
}

} // namespace
} // namespace orvane
