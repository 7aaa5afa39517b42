#include "linux/atspi/atspi_visibility.hpp"

namespace orvane::AtspiVisibility {

namespace {

bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool isLowerOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view expected)
{
    if (text.size() != expected.size())
        return false;
    for (std::size_t position = 0; position < text.size(); ++position) {
        const char c = text[position];
        const char lowered = isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
        if (lowered != expected[position])
            return false;
    }
    return true;
}

} // namespace

Policy policyFor(std::string_view toolkitName, std::string_view toolkitVersion)
{
    Policy policy;
    // GTK names itself "GTK" (4) or "gtk" (3, and LibreOffice's GTK 3 plugin through it).
    if (!equalsIgnoringAsciiCase(toolkitName, "gtk"))
        return policy;
    policy.emptyFrameHides = true;
    if (toolkitVersion.starts_with("4.")) {
        policy.showingMaintained = false;
        policy.classNamesAsNames = true;
    }
    return policy;
}

bool isHiddenByStates(const Policy& policy, Parent parent, const ChildFacts& child)
{
    if (!child.statesKnown)
        return false;
    if (!child.visible && !child.showing)
        return true;
    return parent == Parent::menu && policy.showingMaintained && !child.showing;
}

bool needsFrame(const Policy& policy, Parent parent, const ChildFacts& child)
{
    return policy.emptyFrameHides && !isHiddenByStates(policy, parent, child);
}

bool isHidden(const Policy& policy, Parent parent, const ChildFacts& child)
{
    if (isHiddenByStates(policy, parent, child))
        return true;
    return policy.emptyFrameHides && child.size && (child.size->width <= 0 || child.size->height <= 0);
}

bool hasReadableText(std::string_view text)
{
    constexpr std::string_view objectReplacement = "\xEF\xBF\xBC";
    for (std::size_t position = 0; position < text.size();) {
        if (text.substr(position, objectReplacement.size()) == objectReplacement) {
            position += objectReplacement.size();
            continue;
        }
        const char c = text[position];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return true;
        ++position;
    }
    return false;
}

bool looksLikeClassName(std::string_view name)
{
    if (name.size() < 2 || !isUpper(name[0]) || !isLowerOrDigit(name[1]))
        return false;
    bool secondWord = false;
    for (std::size_t position = 1; position < name.size(); ++position) {
        const char c = name[position];
        if (!isUpper(c) && !isLowerOrDigit(c))
            return false;
        if (isUpper(c) && isLowerOrDigit(name[position - 1]))
            secondWord = true;
    }
    return secondWord;
}

} // namespace orvane::AtspiVisibility
