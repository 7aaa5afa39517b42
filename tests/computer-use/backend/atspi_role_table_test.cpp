#include "linux/atspi/atspi_role_table.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace orvane {
namespace {

// Every row is the one its AT-SPI role finds (a second row for a role would never be read), and
// the vocabulary role of each AT-SPI role is its row's, but for the two the multi-line state
// splits.
TEST(AtspiRoleTableTest, EveryRowIsTheOneItsRoleFindsAndNamesItsVocabularyRole)
{
    std::set<int> seen;
    for (const auto& row : AtspiRoleTable::mappings()) {
        SCOPED_TRACE(std::string(row.role) + " " + std::string(row.roleDescription));
        EXPECT_TRUE(seen.insert(static_cast<int>(row.atspiRole)).second) << "a second row for AT-SPI role " << row.atspiRole;
        const auto found = AtspiRoleTable::mapping(row.atspiRole);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->role, row.role);
        EXPECT_EQ(found->subrole, row.subrole);
        EXPECT_EQ(found->roleDescription, row.roleDescription);
        EXPECT_TRUE(row.role.starts_with("AX"));
        EXPECT_TRUE(row.subrole.empty() || row.subrole.starts_with("AX"));
        // Only containers the renderer flattens, and the unknown role, go without a description.
        if (row.roleDescription.empty()) {
            EXPECT_TRUE(row.role == "AXGroup" || row.role == "AXUnknown");
        }
        if (row.atspiRole != ATSPI_ROLE_ENTRY && row.atspiRole != ATSPI_ROLE_TEXT) {
            EXPECT_EQ(AtspiRoleTable::vocabularyRole(row.atspiRole, false), row.role);
            EXPECT_EQ(AtspiRoleTable::vocabularyRole(row.atspiRole, true), row.role);
        }
    }
    EXPECT_EQ(AtspiRoleTable::vocabularyRole(ATSPI_ROLE_ENTRY, true), "AXTextArea");
    EXPECT_EQ(AtspiRoleTable::vocabularyRole(ATSPI_ROLE_TEXT, false), "AXTextField");
    EXPECT_EQ(AtspiRoleTable::vocabularyRole(ATSPI_ROLE_APPLICATION, false), "AXApplication");
    EXPECT_EQ(AtspiRoleTable::vocabularyRole(ATSPI_ROLE_CHART, false), "AXUnknown");
    EXPECT_FALSE(AtspiRoleTable::mapping(ATSPI_ROLE_CHART));
}


// What each of AT-SPI's roles is shown as, in the order of AT-SPI's list: the vocabulary role,
// subrole and role description of its row, or no row (null) for a role with no counterpart, which
// keeps AT-SPI's localised role name.
struct ExpectedRow {
    AtspiRole atspiRole;
    const char* role;
    const char* subrole;
    const char* roleDescription;
};
constexpr ExpectedRow everyAtspiRole[] = {
    {ATSPI_ROLE_INVALID, nullptr, "", ""},
    {ATSPI_ROLE_ACCELERATOR_LABEL, "AXStaticText", "", "text"},
    {ATSPI_ROLE_ALERT, "AXWindow", "AXDialog", "alert"},
    {ATSPI_ROLE_ANIMATION, nullptr, "", ""},
    {ATSPI_ROLE_ARROW, nullptr, "", ""},
    {ATSPI_ROLE_CALENDAR, nullptr, "", ""},
    {ATSPI_ROLE_CANVAS, nullptr, "", ""},
    {ATSPI_ROLE_CHECK_BOX, "AXCheckBox", "", "check box"},
    {ATSPI_ROLE_CHECK_MENU_ITEM, "AXMenuItem", "", "menu item"},
    {ATSPI_ROLE_COLOR_CHOOSER, nullptr, "", ""},
    {ATSPI_ROLE_COLUMN_HEADER, "AXCell", "", "column header"},
    {ATSPI_ROLE_COMBO_BOX, "AXComboBox", "", "combo box"},
    {ATSPI_ROLE_DATE_EDITOR, nullptr, "", ""},
    {ATSPI_ROLE_DESKTOP_ICON, nullptr, "", ""},
    {ATSPI_ROLE_DESKTOP_FRAME, nullptr, "", ""},
    {ATSPI_ROLE_DIAL, nullptr, "", ""},
    {ATSPI_ROLE_DIALOG, "AXWindow", "AXDialog", "dialog"},
    {ATSPI_ROLE_DIRECTORY_PANE, nullptr, "", ""},
    {ATSPI_ROLE_DRAWING_AREA, nullptr, "", ""},
    {ATSPI_ROLE_FILE_CHOOSER, "AXWindow", "AXDialog", "dialog"},
    {ATSPI_ROLE_FILLER, "AXGroup", "", ""},
    {ATSPI_ROLE_FOCUS_TRAVERSABLE, nullptr, "", ""},
    {ATSPI_ROLE_FONT_CHOOSER, nullptr, "", ""},
    {ATSPI_ROLE_FRAME, "AXWindow", "AXStandardWindow", "standard window"},
    {ATSPI_ROLE_GLASS_PANE, nullptr, "", ""},
    {ATSPI_ROLE_HTML_CONTAINER, nullptr, "", ""},
    {ATSPI_ROLE_ICON, "AXImage", "", "image"},
    {ATSPI_ROLE_IMAGE, "AXImage", "", "image"},
    {ATSPI_ROLE_INTERNAL_FRAME, nullptr, "", ""},
    {ATSPI_ROLE_LABEL, "AXStaticText", "", "text"},
    {ATSPI_ROLE_LAYERED_PANE, nullptr, "", ""},
    {ATSPI_ROLE_LIST, "AXList", "", "list"},
    {ATSPI_ROLE_LIST_ITEM, "AXRow", "", "row"},
    {ATSPI_ROLE_MENU, "AXMenu", "", "menu"},
    {ATSPI_ROLE_MENU_BAR, "AXMenuBar", "", "menu bar"},
    {ATSPI_ROLE_MENU_ITEM, "AXMenuItem", "", "menu item"},
    {ATSPI_ROLE_OPTION_PANE, nullptr, "", ""},
    {ATSPI_ROLE_PAGE_TAB, "AXTab", "", "tab"},
    {ATSPI_ROLE_PAGE_TAB_LIST, "AXTabGroup", "", "tab group"},
    {ATSPI_ROLE_PANEL, "AXGroup", "", ""},
    {ATSPI_ROLE_PASSWORD_TEXT, "AXTextField", "AXSecureTextField", "secure text field"},
    {ATSPI_ROLE_POPUP_MENU, "AXMenu", "", "menu"},
    {ATSPI_ROLE_PROGRESS_BAR, "AXProgressIndicator", "", "progress indicator"},
    {ATSPI_ROLE_PUSH_BUTTON, "AXButton", "", "button"},
    {ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton", "", "radio button"},
    {ATSPI_ROLE_RADIO_MENU_ITEM, "AXMenuItem", "", "menu item"},
    {ATSPI_ROLE_ROOT_PANE, nullptr, "", ""},
    {ATSPI_ROLE_ROW_HEADER, "AXCell", "", "row header"},
    {ATSPI_ROLE_SCROLL_BAR, "AXScrollBar", "", "scroll bar"},
    {ATSPI_ROLE_SCROLL_PANE, "AXScrollArea", "", "scroll area"},
    {ATSPI_ROLE_SEPARATOR, "AXSplitter", "", "splitter"},
    {ATSPI_ROLE_SLIDER, "AXSlider", "", "slider"},
    {ATSPI_ROLE_SPIN_BUTTON, "AXIncrementor", "", "stepper"},
    {ATSPI_ROLE_SPLIT_PANE, nullptr, "", ""},
    {ATSPI_ROLE_STATUS_BAR, "AXGroup", "", "status bar"},
    {ATSPI_ROLE_TABLE, "AXTable", "", "table"},
    {ATSPI_ROLE_TABLE_CELL, "AXCell", "", "cell"},
    {ATSPI_ROLE_TABLE_COLUMN_HEADER, "AXCell", "", "column header"},
    {ATSPI_ROLE_TABLE_ROW_HEADER, "AXCell", "", "row header"},
    {ATSPI_ROLE_TEAROFF_MENU_ITEM, "AXMenuItem", "", "menu item"},
    {ATSPI_ROLE_TERMINAL, "AXTextArea", "", "text entry area"},
    {ATSPI_ROLE_TEXT, "AXTextArea", "", "text entry area"},
    {ATSPI_ROLE_TOGGLE_BUTTON, "AXCheckBox", "AXToggle", "toggle button"},
    {ATSPI_ROLE_TOOL_BAR, "AXToolbar", "", "toolbar"},
    {ATSPI_ROLE_TOOL_TIP, nullptr, "", ""},
    {ATSPI_ROLE_TREE, "AXOutline", "", "outline"},
    {ATSPI_ROLE_TREE_TABLE, "AXOutline", "", "outline"},
    {ATSPI_ROLE_UNKNOWN, "AXUnknown", "", ""},
    {ATSPI_ROLE_VIEWPORT, nullptr, "", ""},
    {ATSPI_ROLE_WINDOW, "AXWindow", "AXStandardWindow", "standard window"},
    {ATSPI_ROLE_EXTENDED, nullptr, "", ""},
    {ATSPI_ROLE_HEADER, nullptr, "", ""},
    {ATSPI_ROLE_FOOTER, nullptr, "", ""},
    {ATSPI_ROLE_PARAGRAPH, "AXGroup", "", ""},
    {ATSPI_ROLE_RULER, nullptr, "", ""},
    {ATSPI_ROLE_APPLICATION, nullptr, "", ""},
    {ATSPI_ROLE_AUTOCOMPLETE, nullptr, "", ""},
    {ATSPI_ROLE_EDITBAR, nullptr, "", ""},
    {ATSPI_ROLE_EMBEDDED, nullptr, "", ""},
    {ATSPI_ROLE_ENTRY, "AXTextField", "", "text field"},
    {ATSPI_ROLE_CHART, nullptr, "", ""},
    {ATSPI_ROLE_CAPTION, "AXStaticText", "", "text"},
    {ATSPI_ROLE_DOCUMENT_FRAME, "AXWebArea", "", "html content"},
    {ATSPI_ROLE_HEADING, "AXHeading", "", "heading"},
    {ATSPI_ROLE_PAGE, nullptr, "", ""},
    {ATSPI_ROLE_SECTION, "AXGroup", "", ""},
    {ATSPI_ROLE_REDUNDANT_OBJECT, nullptr, "", ""},
    {ATSPI_ROLE_FORM, nullptr, "", ""},
    {ATSPI_ROLE_LINK, "AXLink", "", "link"},
    {ATSPI_ROLE_INPUT_METHOD_WINDOW, nullptr, "", ""},
    {ATSPI_ROLE_TABLE_ROW, "AXRow", "", "row"},
    {ATSPI_ROLE_TREE_ITEM, "AXRow", "AXOutlineRow", "outline row"},
    {ATSPI_ROLE_DOCUMENT_SPREADSHEET, nullptr, "", ""},
    {ATSPI_ROLE_DOCUMENT_PRESENTATION, nullptr, "", ""},
    {ATSPI_ROLE_DOCUMENT_TEXT, "AXTextArea", "", "text entry area"},
    {ATSPI_ROLE_DOCUMENT_WEB, "AXWebArea", "", "html content"},
    {ATSPI_ROLE_DOCUMENT_EMAIL, nullptr, "", ""},
    {ATSPI_ROLE_COMMENT, nullptr, "", ""},
    {ATSPI_ROLE_LIST_BOX, "AXList", "", "list"},
    {ATSPI_ROLE_GROUPING, nullptr, "", ""},
    {ATSPI_ROLE_IMAGE_MAP, nullptr, "", ""},
    {ATSPI_ROLE_NOTIFICATION, nullptr, "", ""},
    {ATSPI_ROLE_INFO_BAR, nullptr, "", ""},
    {ATSPI_ROLE_LEVEL_BAR, "AXLevelIndicator", "", "level indicator"},
    {ATSPI_ROLE_TITLE_BAR, nullptr, "", ""},
    {ATSPI_ROLE_BLOCK_QUOTE, nullptr, "", ""},
    {ATSPI_ROLE_AUDIO, nullptr, "", ""},
    {ATSPI_ROLE_VIDEO, nullptr, "", ""},
    {ATSPI_ROLE_DEFINITION, nullptr, "", ""},
    {ATSPI_ROLE_ARTICLE, nullptr, "", ""},
    {ATSPI_ROLE_LANDMARK, nullptr, "", ""},
    {ATSPI_ROLE_LOG, nullptr, "", ""},
    {ATSPI_ROLE_MARQUEE, nullptr, "", ""},
    {ATSPI_ROLE_MATH, nullptr, "", ""},
    {ATSPI_ROLE_RATING, nullptr, "", ""},
    {ATSPI_ROLE_TIMER, nullptr, "", ""},
    {ATSPI_ROLE_STATIC, "AXStaticText", "", "text"},
    {ATSPI_ROLE_MATH_FRACTION, nullptr, "", ""},
    {ATSPI_ROLE_MATH_ROOT, nullptr, "", ""},
    {ATSPI_ROLE_SUBSCRIPT, nullptr, "", ""},
    {ATSPI_ROLE_SUPERSCRIPT, nullptr, "", ""},
    {ATSPI_ROLE_DESCRIPTION_LIST, nullptr, "", ""},
    {ATSPI_ROLE_DESCRIPTION_TERM, nullptr, "", ""},
    {ATSPI_ROLE_DESCRIPTION_VALUE, nullptr, "", ""},
    {ATSPI_ROLE_FOOTNOTE, nullptr, "", ""},
    {ATSPI_ROLE_CONTENT_DELETION, nullptr, "", ""},
    {ATSPI_ROLE_CONTENT_INSERTION, nullptr, "", ""},
    {ATSPI_ROLE_MARK, nullptr, "", ""},
    {ATSPI_ROLE_SUGGESTION, nullptr, "", ""},
    {ATSPI_ROLE_PUSH_BUTTON_MENU, "AXMenuButton", "", "menu button"},
};

TEST(AtspiRoleTableTest, EveryAtspiRoleIsShownAsItsRowSaysAndNoRowIsMissingOrExtra)
{
    // A role AT-SPI adds is listed here, in its place, once it is decided what it shows as.
    ASSERT_EQ(std::size(everyAtspiRole), static_cast<std::size_t>(ATSPI_ROLE_LAST_DEFINED));
    std::size_t rows = 0;
    for (std::size_t index = 0; index < std::size(everyAtspiRole); ++index) {
        const auto& expected = everyAtspiRole[index];
        SCOPED_TRACE("AT-SPI role " + std::to_string(index));
        ASSERT_EQ(static_cast<std::size_t>(expected.atspiRole), index) << "out of AT-SPI's order";
        const auto found = AtspiRoleTable::mapping(expected.atspiRole);
        ASSERT_EQ(found.has_value(), expected.role != nullptr);
        std::string vocabularyRole = "AXUnknown";
        if (found) {
            ++rows;
            EXPECT_EQ(found->role, expected.role);
            EXPECT_EQ(found->subrole, expected.subrole);
            EXPECT_EQ(found->roleDescription, expected.roleDescription);
            vocabularyRole = expected.role;
        }
        if (expected.atspiRole == ATSPI_ROLE_APPLICATION)
            vocabularyRole = "AXApplication";
        // Entries and text are split by the multi-line state; every other role ignores it.
        const bool split = expected.atspiRole == ATSPI_ROLE_ENTRY || expected.atspiRole == ATSPI_ROLE_TEXT;
        EXPECT_EQ(AtspiRoleTable::vocabularyRole(expected.atspiRole, false), split ? "AXTextField" : vocabularyRole);
        EXPECT_EQ(AtspiRoleTable::vocabularyRole(expected.atspiRole, true), split ? "AXTextArea" : vocabularyRole);
    }
    EXPECT_EQ(AtspiRoleTable::mappings().size(), rows) << "a row for a role outside AT-SPI's list";
}

// Where one AT-SPI role alone is shown as a role, subrole and description, they lead back to that
// AT-SPI role; the others are shared by the roles listed together here, and by no other.
TEST(AtspiRoleTableTest, WhatOneAtspiRoleAloneIsShownAsLeadsBackToIt)
{
    using Shown = std::tuple<std::string_view, std::string_view, std::string_view>;
    std::map<Shown, std::set<AtspiRole>> rolesShownAs;
    for (const auto& row : AtspiRoleTable::mappings())
        rolesShownAs[{row.role, row.subrole, row.roleDescription}].insert(row.atspiRole);
    const std::set<std::set<AtspiRole>> shared = {
        {ATSPI_ROLE_TEXT, ATSPI_ROLE_TERMINAL, ATSPI_ROLE_DOCUMENT_TEXT},
        {ATSPI_ROLE_LABEL, ATSPI_ROLE_STATIC, ATSPI_ROLE_CAPTION, ATSPI_ROLE_ACCELERATOR_LABEL},
        {ATSPI_ROLE_MENU, ATSPI_ROLE_POPUP_MENU},
        {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_CHECK_MENU_ITEM, ATSPI_ROLE_RADIO_MENU_ITEM, ATSPI_ROLE_TEAROFF_MENU_ITEM},
        {ATSPI_ROLE_TABLE_ROW, ATSPI_ROLE_LIST_ITEM},
        {ATSPI_ROLE_TABLE_COLUMN_HEADER, ATSPI_ROLE_COLUMN_HEADER},
        {ATSPI_ROLE_TABLE_ROW_HEADER, ATSPI_ROLE_ROW_HEADER},
        {ATSPI_ROLE_TREE, ATSPI_ROLE_TREE_TABLE},
        {ATSPI_ROLE_LIST, ATSPI_ROLE_LIST_BOX},
        {ATSPI_ROLE_FRAME, ATSPI_ROLE_WINDOW},
        {ATSPI_ROLE_DIALOG, ATSPI_ROLE_FILE_CHOOSER},
        {ATSPI_ROLE_DOCUMENT_WEB, ATSPI_ROLE_DOCUMENT_FRAME},
        {ATSPI_ROLE_IMAGE, ATSPI_ROLE_ICON},
        {ATSPI_ROLE_PANEL, ATSPI_ROLE_FILLER, ATSPI_ROLE_SECTION, ATSPI_ROLE_PARAGRAPH},
    };
    std::set<std::set<AtspiRole>> sharedFound;
    for (const auto& [shown, atspiRoles] : rolesShownAs) {
        SCOPED_TRACE(std::string(std::get<0>(shown)) + " " + std::string(std::get<1>(shown)) + " " + std::string(std::get<2>(shown)));
        if (atspiRoles.size() > 1) {
            sharedFound.insert(atspiRoles);
            continue;
        }
        const auto atspiRole = *atspiRoles.begin();
        const auto back = AtspiRoleTable::mapping(atspiRole);
        ASSERT_TRUE(back);
        EXPECT_EQ(Shown(back->role, back->subrole, back->roleDescription), shown);
    }
    EXPECT_EQ(sharedFound, shared);
}

} // namespace
} // namespace orvane
