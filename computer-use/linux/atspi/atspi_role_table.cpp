#include "linux/atspi/atspi_role_table.hpp"

#include <algorithm>
#include <array>

namespace orvane::AtspiRoleTable {

namespace {

// Toggle buttons read as check boxes (they hold an on/off value); list items as rows so that
// lists show their entries; every plain container as a group, which the renderer flattens.
constexpr std::array<Mapping, 62> table = {{
    {ATSPI_ROLE_PUSH_BUTTON, "AXButton", "", "button"},
    {ATSPI_ROLE_PUSH_BUTTON_MENU, "AXMenuButton", "", "menu button"},
    {ATSPI_ROLE_TOGGLE_BUTTON, "AXCheckBox", "AXToggle", "toggle button"},
    {ATSPI_ROLE_CHECK_BOX, "AXCheckBox", "", "check box"},
    {ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton", "", "radio button"},
    {ATSPI_ROLE_ENTRY, "AXTextField", "", "text field"},
    {ATSPI_ROLE_PASSWORD_TEXT, "AXTextField", "AXSecureTextField", "secure text field"},
    {ATSPI_ROLE_TEXT, "AXTextArea", "", "text entry area"},
    {ATSPI_ROLE_TERMINAL, "AXTextArea", "", "text entry area"},
    {ATSPI_ROLE_DOCUMENT_TEXT, "AXTextArea", "", "text entry area"},
    {ATSPI_ROLE_LABEL, "AXStaticText", "", "text"},
    {ATSPI_ROLE_STATIC, "AXStaticText", "", "text"},
    {ATSPI_ROLE_CAPTION, "AXStaticText", "", "text"},
    {ATSPI_ROLE_ACCELERATOR_LABEL, "AXStaticText", "", "text"},
    {ATSPI_ROLE_LINK, "AXLink", "", "link"},
    {ATSPI_ROLE_HEADING, "AXHeading", "", "heading"},
    {ATSPI_ROLE_MENU_BAR, "AXMenuBar", "", "menu bar"},
    {ATSPI_ROLE_MENU, "AXMenu", "", "menu"},
    {ATSPI_ROLE_POPUP_MENU, "AXMenu", "", "menu"},
    {ATSPI_ROLE_MENU_ITEM, "AXMenuItem", "", "menu item"},
    {ATSPI_ROLE_CHECK_MENU_ITEM, "AXMenuItem", "", "menu item"},
    {ATSPI_ROLE_RADIO_MENU_ITEM, "AXMenuItem", "", "menu item"},
    {ATSPI_ROLE_TEAROFF_MENU_ITEM, "AXMenuItem", "", "menu item"},
    {ATSPI_ROLE_PAGE_TAB_LIST, "AXTabGroup", "", "tab group"},
    {ATSPI_ROLE_PAGE_TAB, "AXTab", "", "tab"},
    {ATSPI_ROLE_TABLE, "AXTable", "", "table"},
    {ATSPI_ROLE_TABLE_ROW, "AXRow", "", "row"},
    {ATSPI_ROLE_TABLE_CELL, "AXCell", "", "cell"},
    {ATSPI_ROLE_TABLE_COLUMN_HEADER, "AXCell", "", "column header"},
    {ATSPI_ROLE_COLUMN_HEADER, "AXCell", "", "column header"},
    {ATSPI_ROLE_TABLE_ROW_HEADER, "AXCell", "", "row header"},
    {ATSPI_ROLE_ROW_HEADER, "AXCell", "", "row header"},
    {ATSPI_ROLE_TREE, "AXOutline", "", "outline"},
    {ATSPI_ROLE_TREE_TABLE, "AXOutline", "", "outline"},
    {ATSPI_ROLE_TREE_ITEM, "AXRow", "AXOutlineRow", "outline row"},
    {ATSPI_ROLE_LIST, "AXList", "", "list"},
    {ATSPI_ROLE_LIST_BOX, "AXList", "", "list"},
    {ATSPI_ROLE_LIST_ITEM, "AXRow", "", "row"},
    {ATSPI_ROLE_SCROLL_PANE, "AXScrollArea", "", "scroll area"},
    {ATSPI_ROLE_SCROLL_BAR, "AXScrollBar", "", "scroll bar"},
    {ATSPI_ROLE_SLIDER, "AXSlider", "", "slider"},
    {ATSPI_ROLE_SPIN_BUTTON, "AXIncrementor", "", "stepper"},
    {ATSPI_ROLE_COMBO_BOX, "AXComboBox", "", "combo box"},
    {ATSPI_ROLE_PROGRESS_BAR, "AXProgressIndicator", "", "progress indicator"},
    {ATSPI_ROLE_LEVEL_BAR, "AXLevelIndicator", "", "level indicator"},
    {ATSPI_ROLE_TOOL_BAR, "AXToolbar", "", "toolbar"},
    {ATSPI_ROLE_STATUS_BAR, "AXGroup", "", "status bar"},
    {ATSPI_ROLE_FRAME, "AXWindow", "AXStandardWindow", "standard window"},
    {ATSPI_ROLE_WINDOW, "AXWindow", "AXStandardWindow", "standard window"},
    {ATSPI_ROLE_DIALOG, "AXWindow", "AXDialog", "dialog"},
    {ATSPI_ROLE_ALERT, "AXWindow", "AXDialog", "alert"},
    {ATSPI_ROLE_FILE_CHOOSER, "AXWindow", "AXDialog", "dialog"},
    {ATSPI_ROLE_DOCUMENT_WEB, "AXWebArea", "", "html content"},
    {ATSPI_ROLE_DOCUMENT_FRAME, "AXWebArea", "", "html content"},
    {ATSPI_ROLE_IMAGE, "AXImage", "", "image"},
    {ATSPI_ROLE_ICON, "AXImage", "", "image"},
    {ATSPI_ROLE_PANEL, "AXGroup", "", ""},
    {ATSPI_ROLE_FILLER, "AXGroup", "", ""},
    {ATSPI_ROLE_SECTION, "AXGroup", "", ""},
    {ATSPI_ROLE_PARAGRAPH, "AXGroup", "", ""},
    {ATSPI_ROLE_SEPARATOR, "AXSplitter", "", "splitter"},
    {ATSPI_ROLE_UNKNOWN, "AXUnknown", "", ""},
}};

} // namespace

std::span<const Mapping> mappings()
{
    return table;
}

std::optional<Mapping> mapping(AtspiRole role)
{
    auto found = std::find_if(table.begin(), table.end(), [role](const Mapping& entry) { return entry.atspiRole == role; });
    if (found == table.end())
        return std::nullopt;
    return *found;
}

std::string_view vocabularyRole(AtspiRole role, bool multiLine)
{
    if (role == ATSPI_ROLE_APPLICATION)
        return "AXApplication";
    if (role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_TEXT)
        return multiLine ? "AXTextArea" : "AXTextField";
    auto found = mapping(role);
    return found ? found->role : "AXUnknown";
}

} // namespace orvane::AtspiRoleTable
