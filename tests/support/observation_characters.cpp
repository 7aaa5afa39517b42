#include "observation_characters.hpp"

#include <cctype>

namespace orvane::testing::ObservationCharacters {
namespace {

std::size_t stringCharacters(const nlohmann::json& value)
{
    return value.is_string() ? characters(value.get_ref<const std::string&>()) : 0;
}

std::size_t matchLines(const nlohmann::json& matches)
{
    std::size_t total = 0;
    if (!matches.is_array())
        return 0;
    for (const auto& match : matches) {
        if (match.is_object())
            total += stringCharacters(match.value("line", nlohmann::json()));
    }
    return total;
}

} // namespace

std::size_t characters(std::string_view text)
{
    std::size_t count = 0;
    for (const unsigned char byte : text)
        count += (byte & 0xC0) != 0x80;
    return count;
}

Count of(const nlohmann::json& answer)
{
    Count count;
    if (!answer.is_object())
        return count;
    if (const auto snapshot = answer.find("snapshot"); snapshot != answer.end() && snapshot->is_object()) {
        count.text += stringCharacters(snapshot->value("treeText", nlohmann::json()));
        if (const auto diff = snapshot->find("treeDiff"); diff != snapshot->end() && diff->is_object()) {
            count.text += stringCharacters(diff->value("text", nlohmann::json()));
            count.text += stringCharacters(diff->value("reason", nlohmann::json()));
        }
    }
    count.text += matchLines(answer.value("matches", nlohmann::json()));
    if (const auto wait = answer.find("waitFor"); wait != answer.end() && wait->is_object())
        count.text += matchLines(wait->value("matches", nlohmann::json()));
    if (const auto steps = answer.find("steps"); steps != answer.end() && steps->is_array()) {
        for (const auto& step : *steps) {
            if (step.is_object())
                count += of(step);
        }
    }
    if (const auto windows = answer.find("windows"); windows != answer.end() && windows->is_array()) {
        for (const auto& window : *windows) {
            if (window.is_object())
                count.text += stringCharacters(window.value("title", nlohmann::json()));
        }
    }
    if (const auto screenshot = answer.find("screenshot"); screenshot != answer.end() && screenshot->is_object()) {
        if (const auto data = screenshot->find("data"); data != screenshot->end() && data->is_string())
            count.screenshotBytes += data->get_ref<const std::string&>().size();
    }
    return count;
}

Count ofAnswer(const nlohmann::json& answer)
{
    auto count = of(answer);
    auto withoutImage = answer;
    if (withoutImage.is_object() && withoutImage.contains("screenshot") && withoutImage["screenshot"].is_object())
        withoutImage["screenshot"].erase("data");
    count.answerBytes = withoutImage.dump().size();
    return count;
}

std::optional<long> indexOfLine(std::string_view line)
{
    std::size_t position = 0;
    while (position < line.size() && (line[position] == '\t' || line[position] == ' '))
        ++position;
    const auto start = position;
    long index = 0;
    while (position < line.size() && std::isdigit(static_cast<unsigned char>(line[position])) && position - start < 9) {
        index = index * 10 + (line[position] - '0');
        ++position;
    }
    if (position == start || position >= line.size() || line[position] != ' ')
        return std::nullopt;
    return index;
}

std::optional<long> indexOfFirstLine(std::string_view treeText, const std::vector<std::string_view>& parts)
{
    std::size_t begin = 0;
    while (begin < treeText.size()) {
        auto end = treeText.find('\n', begin);
        if (end == std::string_view::npos)
            end = treeText.size();
        const auto line = treeText.substr(begin, end - begin);
        bool holdsAll = true;
        for (const auto part : parts)
            holdsAll = holdsAll && line.find(part) != std::string_view::npos;
        if (holdsAll) {
            if (const auto index = indexOfLine(line))
                return index;
        }
        begin = end + 1;
    }
    return std::nullopt;
}

} // namespace orvane::testing::ObservationCharacters
