#include "support/observation_characters.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

using nlohmann::json;

TEST(ObservationCharactersTest, CountsWhatAnAgentReadsInEachKindOfAnswer)
{
    struct Case {
        const char* what;
        json answer;
        std::size_t text;
        std::size_t screenshotBytes;
    };
    const std::vector<Case> cases = {
        {"a tree", {{"snapshot", {{"treeText", "0 standard window A\n"}, {"id", "not read"}}}}, 20, 0},
        {"a difference and its reason", {{"snapshot", {{"treeDiff", {{"text", "+ \t3 button B\n"}, {"reason", "why"}, {"since", "S"}}}}}},
            17, 0},
        {"match lines, not their records",
            {{"matches", json::array({{{"line", "1 button OK"}, {"name", "OK"}}, {{"line", "2 button No"}}})}, {"snapshot", {{"id", "S"}}}},
            22, 0},
        {"a wait's matches", {{"waitFor", {{"held", true}, {"matches", json::array({{{"line", "4 text"}}})}}}}, 6, 0},
        {"a batch's steps and its final difference",
            {{"steps", json::array({{{"ok", true}, {"waitFor", {{"matches", json::array({{{"line", "7 ab"}}})}}}}})},
                {"snapshot", {{"treeDiff", {{"text", "- x\n"}}}}}},
            8, 0},
        {"window titles", {{"windows", json::array({{{"title", "Save As"}, {"id", 4}}})}}, 7, 0},
        {"a screenshot apart, by its encoded data", {{"screenshot", {{"data", "iVBORw0KGgo="}, {"format", "png"}}}}, 0, 12},
        {"characters, not bytes", {{"snapshot", {{"treeText", "25 button × ×"}}}}, 13, 0},
        {"nothing in an error-free answer without observation", {{"deliveryPath", "accessibility"}}, 0, 0},
        {"a null screenshot", {{"screenshot", nullptr}}, 0, 0},
    };
    for (const auto& testCase : cases) {
        const auto count = ObservationCharacters::of(testCase.answer);
        EXPECT_EQ(count.text, testCase.text) << testCase.what;
        EXPECT_EQ(count.screenshotBytes, testCase.screenshotBytes) << testCase.what;
    }
}

TEST(ObservationCharactersTest, TheWholeAnswerIsCountedWithoutTheScreenshotsData)
{
    const json answer = {{"snapshot", {{"treeText", "0 a"}}}, {"screenshot", {{"data", std::string(5000, 'A')}, {"format", "png"}}}};
    const auto count = ObservationCharacters::ofAnswer(answer);
    EXPECT_EQ(count.answerBytes, json({{"snapshot", {{"treeText", "0 a"}}}, {"screenshot", {{"format", "png"}}}}).dump().size());
    EXPECT_EQ(count.text, 3u);
    EXPECT_EQ(count.screenshotBytes, 5000u);
}

TEST(ObservationCharactersTest, FindsTheIndexOfTheFirstElementLineHoldingEveryPart)
{
    const std::string tree = "App=x (pid 1)\nWindow: \"button 7 7\", App: x.\n\n0 standard window Calculator\n"
                             "\t\t13 button 7 7\n\t\t15 button 9 9\n\t\t25 button × ×, Description: Multiply [*]\n"
                             "… 10 lines left out (23-32); treeRoot 22 shows them\n"
                             "The focused UI element is 9 text entry area (settable) 14.\n";
    struct Case {
        std::vector<std::string_view> parts;
        std::optional<long> index;
    };
    const std::vector<Case> cases = {
        {{" button 7 7"}, 13},        // not the header that holds it too
        {{"button", "Multiply"}, 25}, // every part on one line
        {{"button 9", "Multiply"}, std::nullopt},
        {{"left out"}, std::nullopt},        // a budget's note names no element
        {{"text entry area"}, std::nullopt}, // the focus sentence is no element line
        {{"standard window"}, 0},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(ObservationCharacters::indexOfFirstLine(tree, testCase.parts), testCase.index) << *testCase.parts.begin();
}

} // namespace
} // namespace orvane::testing
