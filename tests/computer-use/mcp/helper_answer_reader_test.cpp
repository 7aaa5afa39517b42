#include "mcp/helper_answer_reader.hpp"

#include <gtest/gtest.h>

namespace orvane::mcp {
namespace {

using nlohmann::json;

struct ReaderCase {
    const char* what;
    std::string buffer;
    std::optional<json> answer;
    std::string left;
};

TEST(HelperAnswerReaderTest, TakesTheAnswerWithTheIdAndSkipsEventsAndOtherAnswers)
{
    const std::vector<ReaderCase> cases = {
        {"the answer alone", "{\"id\":7,\"ok\":true}\n", json{{"id", 7}, {"ok", true}}, ""},
        {"an event and a late answer first", "{\"event\":\"frame\",\"id\":7}\n{\"id\":6,\"ok\":true}\n{\"id\":7,\"ok\":false}\n",
            json{{"id", 7}, {"ok", false}}, ""},
        {"a line that is not JSON, an answer without id", "not json\n{\"ok\":false}\n{\"id\":7}\n", json{{"id", 7}}, ""},
        {"the lines after the answer stay", "{\"id\":7}\n{\"event\":\"frame\"}\n{\"id\":8", json{{"id", 7}},
            "{\"event\":\"frame\"}\n{\"id\":8"},
        {"a line not yet ended stays", "{\"id\":6}\n{\"id\":7,\"ok\":tr", std::nullopt, "{\"id\":7,\"ok\":tr"},
        {"a string id is not the id", "{\"id\":\"7\"}\n", std::nullopt, ""},
        {"nothing", "", std::nullopt, ""},
    };
    for (const auto& row : cases) {
        std::string buffer = row.buffer;
        EXPECT_EQ(HelperAnswerReader::takeAnswer(buffer, 7), row.answer) << row.what;
        EXPECT_EQ(buffer, row.left) << row.what;
    }
}

} // namespace
} // namespace orvane::mcp
