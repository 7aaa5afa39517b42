#include "linux/atspi/atspi_toolkit_profile.hpp"

#include "core/support/unicode_case.hpp"

namespace orvane {

namespace {

AtspiToolkitProfile callsOf(std::string_view toolkitName, std::string_view toolkitVersion)
{
    // GTK 3's bridge (atk-bridge, also LibreOffice's and every ATK application's) says "gtk", GTK 4
    // says "GTK".
    if (UnicodeCase::equalsIgnoringCase(toolkitName, "GTK"))
        return {.bulkReads = true,
            .propertiesGetAll = true,
            .announcesShowing = true,
            .defersButtonActivation = toolkitVersion.starts_with("4.")};
    if (toolkitName == "Chromium")
        return {.propertiesGetAll = true, .announcesStates = true, .movesFramesTogether = true};
    if (toolkitName == "Gecko")
        return {.propertiesGetAll = true,
            .announcesStatesInDocuments = true,
            .listsActions = false,
            .textInBlocks = true,
            .listsHiddenChildren = true,
            .announcesDocumentSwaps = false,
            .movesFramesTogether = true,
            .showsUnfinishedDocuments = true};
    if (toolkitName == "WebKitGTK")
        return {.propertiesGetAll = true};
    // Qt and every toolkit not named above.
    return {};
}

} // namespace

AtspiToolkitProfile AtspiToolkitProfile::of(std::string_view toolkitName, std::string_view toolkitVersion)
{
    auto profile = callsOf(toolkitName, toolkitVersion);
    profile.visibility = AtspiVisibility::policyFor(toolkitName, toolkitVersion);
    return profile;
}

AtspiToolkitProfile AtspiToolkitProfile::unnamed()
{
    return {.listsActions = false};
}

} // namespace orvane
