#include "core/windows/display_scale_resources.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace orvane::DisplayScaleResources {

namespace {

constexpr std::string_view blanks = " \t";

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The logical lines of the text: a line ending in an unescaped backslash goes on with the next.
template <typename Visit> void forEachLine(std::string_view text, Visit visit)
{
    std::string line;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view physical = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::size_t backslashes = 0;
        while (backslashes < physical.size() && physical[physical.size() - 1 - backslashes] == '\\')
            ++backslashes;
        if (backslashes % 2 == 1) {
            line.append(physical.substr(0, physical.size() - 1));
            continue;
        }
        line.append(physical);
        visit(std::string_view(line));
        line.clear();
    }
    if (!line.empty())
        visit(std::string_view(line));
}

std::optional<double> positiveNumber(std::string_view text)
{
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> xftDotsPerInch(std::string_view resourceManagerText)
{
    std::optional<std::string> exact;
    std::optional<std::string> loose;
    forEachLine(resourceManagerText, [&](std::string_view line) {
        line = trimmed(line);
        if (line.empty() || line.front() == '!' || line.front() == '#')
            return;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        const auto name = trimmed(line.substr(0, colon));
        const auto value = trimmed(line.substr(colon + 1));
        if (name == "Xft.dpi")
            exact = value;
        else if (name == "*dpi" || name == "*.dpi" || name == "Xft*dpi")
            loose = value;
    });
    if (exact)
        return positiveNumber(*exact);
    if (loose)
        return positiveNumber(*loose);
    return std::nullopt;
}

double scaleFactor(std::optional<double> dotsPerInch)
{
    return dotsPerInch ? *dotsPerInch / referenceDotsPerInch : 1;
}

} // namespace orvane::DisplayScaleResources
