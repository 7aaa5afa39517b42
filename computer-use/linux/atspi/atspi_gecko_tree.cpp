#include "linux/atspi/atspi_gecko_tree.hpp"

#include <algorithm>

namespace orvane::AtspiGeckoTree {

bool isTextBlock(AtspiRole role)
{
    return role == ATSPI_ROLE_PARAGRAPH || role == ATSPI_ROLE_SECTION;
}

std::optional<std::string> shownText(std::string_view text, const std::vector<std::string>& childTexts)
{
    std::string shown;
    std::size_t child = 0;
    bool hasText = false;
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, embeddedObjectCharacter.size()) == embeddedObjectCharacter) {
            if (child < childTexts.size())
                shown += childTexts[child];
            ++child;
            at += embeddedObjectCharacter.size();
            continue;
        }
        const char character = text[at++];
        hasText = hasText || (character != ' ' && character != '\t' && character != '\n' && character != '\r');
        shown += character;
    }
    if (!hasText)
        return std::nullopt;
    return shown;
}

bool showsChild(const AtspiReplies::States& states, AtspiRole role, bool inDocument)
{
    if (states.test(ATSPI_STATE_SHOWING))
        return true;
    if (!states.test(ATSPI_STATE_VISIBLE))
        return false;
    return inDocument && role != ATSPI_ROLE_DOCUMENT_WEB && role != ATSPI_ROLE_DOCUMENT_FRAME;
}

bool isUnfinishedDocument(const AtspiReplies::States& states, AtspiRole role, const std::optional<Rect>& frame,
    const std::vector<AtspiReplies::States>& children)
{
    if ((role != ATSPI_ROLE_DOCUMENT_WEB && role != ATSPI_ROLE_DOCUMENT_FRAME) || !states.test(ATSPI_STATE_SHOWING))
        return false;
    if (states.test(ATSPI_STATE_BUSY) || states.test(ATSPI_STATE_DEFUNCT)
        || !(states.test(ATSPI_STATE_ENABLED) || states.test(ATSPI_STATE_SENSITIVE)))
        return true;
    if (!frame || frame->size.width <= 0 || frame->size.height <= 0)
        return true;
    const bool someChildShows
        = std::any_of(children.begin(), children.end(), [](const AtspiReplies::States& child) { return child.test(ATSPI_STATE_SHOWING); });
    return !children.empty() && !someChildShows;
}

} // namespace orvane::AtspiGeckoTree
