// What each toolkit's AT-SPI adaptor may be sent. A wrong row here crashes a user's application
// (Qt 5 dies on Properties GetAll) or makes a web engine walk its whole document.

#include "linux/atspi/atspi_toolkit_profile.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(AtspiToolkitProfileTest, EachToolkitIsSentOnlyWhatItTakes)
{
    struct Row {
        const char* name;
        const char* version;
        bool bulkReads;
        bool propertiesGetAll;
        bool announcesShowing;
        bool announcesStates;
        bool defersButtonActivation;
    };
    const Row rows[] = {
        // GTK 3's bridge, which LibreOffice and every ATK application use too.
        {"gtk", "3.24.38", true, true, true, false, false},
        {"GTK", "4.8.3", true, true, true, false, true},
        {"gtk", "4.14.0", true, true, true, false, true},
        {"GTK", "40.1", true, true, true, false, false},
        {"GTK", "", true, true, true, false, false},
        {"Chromium", "4.0", false, true, false, true, false},
        {"Gecko", "153.9.0", false, true, false, false, false},
        {"gecko", "153.9.0", false, false, false, false, false},
        {"WebKitGTK", "2.40", false, true, false, false, false},
        // Qt's adaptor lives in the application and dies on GetAll.
        {"Qt", "5.15.8", false, false, false, false, false},
        {"Qt", "4.8.7", false, false, false, false, false},
        {"qt", "6.4.2", false, false, false, false, false},
        {"SomeToolkit", "1.0", false, false, false, false, false},
        {"", "", false, false, false, false, false},
    };
    for (const auto& row : rows) {
        const auto profile = AtspiToolkitProfile::of(row.name, row.version);
        // Only Gecko is asked for its actions one by one and translated as Gecko.
        const bool gecko = std::string_view(row.name) == "Gecko";
        EXPECT_EQ(profile.listsActions, !gecko) << row.name;
        EXPECT_EQ(profile.textInBlocks, gecko) << row.name;
        EXPECT_EQ(profile.listsHiddenChildren, gecko) << row.name;
        EXPECT_EQ(profile.announcesDocumentSwaps, !gecko) << row.name;
        EXPECT_EQ(profile.movesFramesTogether, gecko || std::string_view(row.name) == "Chromium") << row.name;
        EXPECT_EQ(profile.showsUnfinishedDocuments, gecko) << row.name;
        EXPECT_EQ(profile.announcesStatesInDocuments, gecko) << row.name;
        const auto label = std::string(row.name) + " " + row.version;
        EXPECT_EQ(profile.bulkReads, row.bulkReads) << label;
        EXPECT_EQ(profile.propertiesGetAll, row.propertiesGetAll) << label;
        EXPECT_EQ(profile.announcesShowing, row.announcesShowing) << label;
        EXPECT_EQ(profile.announcesStates, row.announcesStates) << label;
        EXPECT_EQ(profile.defersButtonActivation, row.defersButtonActivation) << label;
    }
}

// Until an application names its toolkit it is sent nothing one of them cannot take: no action
// list (Gecko), no GetAll (Qt), no bulk cache (web engines).
TEST(AtspiToolkitProfileTest, AnUnnamedToolkitIsSentOnlyWhatEveryAdaptorTakes)
{
    const auto unnamed = AtspiToolkitProfile::unnamed();
    EXPECT_FALSE(unnamed.listsActions);
    EXPECT_FALSE(unnamed.propertiesGetAll);
    EXPECT_FALSE(unnamed.bulkReads);
}

} // namespace
} // namespace orvane
