#include "helper_answer_reader.hpp"

namespace orvane::mcp::HelperAnswerReader {

std::optional<nlohmann::json> takeAnswer(std::string& buffer, std::int64_t id)
{
    using nlohmann::json;
    std::size_t start = 0;
    std::optional<json> answer;
    for (auto end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n', start)) {
        auto line = json::parse(buffer.begin() + static_cast<std::ptrdiff_t>(start), buffer.begin() + static_cast<std::ptrdiff_t>(end),
            nullptr, false);
        start = end + 1;
        if (line.is_object() && !line.contains("event") && line.value("id", json()) == json(id)) {
            answer = std::move(line);
            break;
        }
    }
    buffer.erase(0, start);
    return answer;
}

} // namespace orvane::mcp::HelperAnswerReader
