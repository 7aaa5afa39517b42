#pragma once
// How Gecko's tree is translated into what shows (AtspiToolkitProfile says which applications'
// trees are Gecko's).
//
// Text: Gecko holds the text of a paragraph or section in the object's own Text, one U+FFFC
// where each child object (a link, an image) stands, and exposes no text children. A block with
// children shows its text with each U+FFFC replaced by that child's text; one without children
// is static text itself.
//
// Showing: Gecko lists among an object's children what does not show: closed popups (neither
// showing nor visible), the hidden menu bar and the browser holding a preloaded page (visible but
// not showing), and the page of a tab in the background. Web content scrolled out of view is
// visible but not showing too, and stays: inside a document only what is neither is left out, and
// a document that does not show goes with what holds it.
//
// Pure functions; safe on any thread.

#include "linux/atspi/atspi_replies.hpp"
#include "platform/geometry.hpp"

#include <atspi/atspi-constants.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::AtspiGeckoTree {

// The character Gecko's Text puts where a child object stands, in UTF-8.
inline constexpr std::string_view embeddedObjectCharacter = "\xEF\xBF\xBC";

// Whether an object of this role may hold its text itself: paragraphs and sections.
bool isTextBlock(AtspiRole role);

// The text a block shows: `text` with its n-th U+FFFC replaced by `childTexts[n]` (nothing where
// there is none); absent when nothing but U+FFFC and white space is left.
std::optional<std::string> shownText(std::string_view text, const std::vector<std::string>& childTexts);

// Whether a child with these states and role shows, under a parent inside a document
// (`inDocument`: the parent is a document or lies in one) or not.
bool showsChild(const AtspiReplies::States& states, AtspiRole role, bool inDocument);

// Whether an object with these states, role, frame (absent when it reported none) and children's
// states is a document on view that is not finished: busy loading, dropped, neither enabled nor
// sensitive, without a frame, or with children none of which shows. Gecko's document looks so
// before the page's objects reached the browser's tree (their names and text still empty), which
// happens when a first assistive technology switches its accessibility on, and after a
// navigation.
bool isUnfinishedDocument(const AtspiReplies::States& states, AtspiRole role, const std::optional<Rect>& frame,
    const std::vector<AtspiReplies::States>& children);

} // namespace orvane::AtspiGeckoTree
