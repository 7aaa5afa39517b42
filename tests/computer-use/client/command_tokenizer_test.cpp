#include "client/command_tokenizer.hpp"

#include <gtest/gtest.h>

namespace orvane::client {
namespace {

struct SplitCase {
    std::string line;
    std::vector<std::string> words;
};

TEST(CommandTokenizerTest, SplitsWordsAsAShellQuotesThem)
{
    const std::vector<SplitCase> cases = {
        {"", {}},
        {"   \t ", {}},
        {"click --app calc --element 12", {"click", "--app", "calc", "--element", "12"}},
        {"  padded\twords  ", {"padded", "words"}},
        {"type-text --text 'hello world'", {"type-text", "--text", "hello world"}},
        {"type-text --text \"hello world\"", {"type-text", "--text", "hello world"}},
        // Single quotes keep backslashes and double quotes literally.
        {"x 'a\\b \"c\"'", {"x", "a\\b \"c\""}},
        // Inside double quotes a backslash escapes only " and \.
        {"x \"say \\\"hi\\\" \\\\ \\n\"", {"x", "say \"hi\" \\ \\n"}},
        // Outside quotes a backslash makes any character literal, a blank too.
        {"x hello\\ world \\'q\\'", {"x", "hello world", "'q'"}},
        // Quoted parts join their neighbours; empty quotes are an empty word.
        {"x a\"b\"'c'd '' \"\"", {"x", "abcd", "", ""}},
        {"click --perception-bounds '{\"x\": 1, \"y\": 2, \"w\": 3, \"h\": 4}'",
            {"click", "--perception-bounds", "{\"x\": 1, \"y\": 2, \"w\": 3, \"h\": 4}"}},
        {"# a comment", {}},
        {"   #indented comment", {}},
        // A # inside a command is an ordinary character.
        {"type-text --text #1 a#b", {"type-text", "--text", "#1", "a#b"}},
        {"x 'it''s'", {"x", "its"}},
        {"x é 'ünïcode'", {"x", "é", "ünïcode"}},
        {"line-feed\r", {"line-feed"}},
    };
    for (const auto& testCase : cases) {
        const auto result = CommandTokenizer::split(testCase.line);
        EXPECT_FALSE(result.error) << testCase.line << ": " << result.error.value_or("");
        EXPECT_EQ(result.words, testCase.words) << testCase.line;
    }
}

TEST(CommandTokenizerTest, RejectsLinesItCannotSplit)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"type-text --text 'open", "a single quote is not closed"},
        {"type-text --text \"open", "a double quote is not closed"},
        {"x \"escaped end\\\"", "a double quote is not closed"},
        {"x trailing\\", "a backslash ends the line"},
    };
    for (const auto& [line, error] : cases) {
        const auto result = CommandTokenizer::split(line);
        EXPECT_EQ(result.error.value_or(""), error) << line;
        EXPECT_TRUE(result.words.empty()) << line;
    }
}

} // namespace
} // namespace orvane::client
