#include "core/support/number_text.hpp"

#include <charconv>

namespace orvane::NumberText {

std::string floatingPointText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_of(".eain") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace orvane::NumberText
