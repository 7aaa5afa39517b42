// How Gecko's tree is translated (AtspiGeckoTree): a block's text with its embedded objects' texts, which children show, and
// which documents are unfinished.

#include "linux/atspi/atspi_gecko_tree.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

AtspiReplies::States statesOf(std::initializer_list<AtspiStateType> states)
{
    AtspiReplies::States set;
    for (const auto state : states)
        set.set(state);
    return set;
}

TEST(AtspiGeckoTree, ABlockShowsItsTextWithEachEmbeddedObjectReplacedByThatObjectsText)
{
    const std::string object(AtspiGeckoTree::embeddedObjectCharacter);
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> childTexts;
        std::optional<std::string> shown;
    };
    const Case cases[] = {
        {"plain text", "Plain paragraph.", {}, "Plain paragraph."},
        {"a link inside", "Read " + object + " now.", {"the guide"}, "Read the guide now."},
        {"objects in order", object + " and " + object, {"first", "second"}, "first and second"},
        {"an object without text", "Logo " + object + "here", {""}, "Logo here"},
        {"more objects than texts", "a" + object + object, {"b"}, "ab"},
        {"text beyond two bytes", "Größe €5 " + object, {"😀"}, "Größe €5 😀"},
        {"only objects: the objects show themselves", object + object, {"one", "two"}, std::nullopt},
        {"only objects and spaces", " " + object + "\n", {"one"}, std::nullopt},
        {"empty", "", {}, std::nullopt},
    };
    for (const auto& row : cases)
        EXPECT_EQ(AtspiGeckoTree::shownText(row.text, row.childTexts), row.shown) << row.what;
}

TEST(AtspiGeckoTree, ChildrenThatDoNotShowAreLeftOutButScrolledOutContentStays)
{
    struct Case {
        const char* what;
        AtspiReplies::States states;
        AtspiRole role;
        bool inDocument;
        bool shows;
    };
    const auto visible = statesOf({ATSPI_STATE_VISIBLE});
    const Case cases[] = {
        {"showing and visible", statesOf({ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE}), ATSPI_ROLE_PUSH_BUTTON, false, true},
        {"showing, drawn on hover", statesOf({ATSPI_STATE_SHOWING}), ATSPI_ROLE_PUSH_BUTTON, false, true},
        {"a closed popup", statesOf({ATSPI_STATE_ENABLED}), ATSPI_ROLE_MENU, false, false},
        {"a closed popup in a page", AtspiReplies::States{}, ATSPI_ROLE_MENU, true, false},
        {"the hidden menu bar", visible, ATSPI_ROLE_MENU_BAR, false, false},
        {"the browser of a preloaded page", visible, ATSPI_ROLE_SCROLL_PANE, false, false},
        {"a paragraph scrolled out of view", visible, ATSPI_ROLE_PARAGRAPH, true, true},
        {"a page in the background", visible, ATSPI_ROLE_DOCUMENT_WEB, false, false},
        {"a frame's page out of view", visible, ATSPI_ROLE_DOCUMENT_WEB, true, false},
        {"a page on view", statesOf({ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE}), ATSPI_ROLE_DOCUMENT_WEB, false, true},
    };
    for (const auto& row : cases)
        EXPECT_EQ(AtspiGeckoTree::showsChild(row.states, row.role, row.inDocument), row.shows) << row.what;
}

TEST(AtspiGeckoTree, AShowingDocumentIsUnfinishedUntilItIsEnabledLaidOutAndShowsAChild)
{
    struct Case {
        const char* what;
        AtspiReplies::States states;
        AtspiRole role;
        std::optional<Rect> frame;
        std::vector<AtspiReplies::States> children;
        bool unfinished;
    };
    const auto finished = statesOf({ATSPI_STATE_SHOWING, ATSPI_STATE_ENABLED, ATSPI_STATE_SENSITIVE});
    const auto shownChild = statesOf({ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE});
    const auto hiddenChild = statesOf({ATSPI_STATE_VISIBLE});
    const Rect page{{0, 104}, {1280, 696}};
    const Rect noFrame{{-1, -1}, {-1, -1}};
    const Case cases[] = {
        {"finished", finished, ATSPI_ROLE_DOCUMENT_WEB, page, {shownChild, hiddenChild}, false},
        {"finished and empty", finished, ATSPI_ROLE_DOCUMENT_WEB, page, {}, false},
        {"before accessibility was on: neither enabled nor sensitive", statesOf({ATSPI_STATE_SHOWING, ATSPI_STATE_FOCUSED}),
            ATSPI_ROLE_DOCUMENT_WEB, noFrame, {hiddenChild}, true},
        {"enabled, but its objects not laid out yet", finished, ATSPI_ROLE_DOCUMENT_WEB, page, {hiddenChild, hiddenChild}, true},
        {"enabled, but without a frame yet", finished, ATSPI_ROLE_DOCUMENT_WEB, noFrame, {shownChild}, true},
        {"no frame answered", finished, ATSPI_ROLE_DOCUMENT_WEB, std::nullopt, {shownChild}, true},
        {"loading", statesOf({ATSPI_STATE_SHOWING, ATSPI_STATE_ENABLED, ATSPI_STATE_BUSY}), ATSPI_ROLE_DOCUMENT_WEB, page, {shownChild}, true},
        {"dropped by a navigation", statesOf({ATSPI_STATE_SHOWING, ATSPI_STATE_ENABLED, ATSPI_STATE_DEFUNCT}), ATSPI_ROLE_DOCUMENT_WEB,
            page, {shownChild}, true},
        {"a document frame loading", statesOf({ATSPI_STATE_SHOWING, ATSPI_STATE_BUSY}), ATSPI_ROLE_DOCUMENT_FRAME, page, {}, true},
        {"not on view", statesOf({ATSPI_STATE_VISIBLE}), ATSPI_ROLE_DOCUMENT_WEB, noFrame, {hiddenChild}, false},
        {"a disabled button is no document", statesOf({ATSPI_STATE_SHOWING}), ATSPI_ROLE_PUSH_BUTTON, noFrame, {}, false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(AtspiGeckoTree::isUnfinishedDocument(row.states, row.role, row.frame, row.children), row.unfinished) << row.what;
}

} // namespace
} // namespace orvane
