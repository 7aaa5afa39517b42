#include "logic/command_parameters.hpp"
#include "logic/command_line_reader.hpp"

#include <gtest/gtest.h>

namespace orvane::simhelper {
namespace {

TEST(CommandParametersTest, ParsesOnlyObjectsWithAStringCmd)
{
    struct Case {
        const char* line;
        bool parses;
        std::optional<std::int64_t> id;
    };
    const Case cases[] = {
        {R"({"cmd":"ping"})", true, std::nullopt},
        {R"({"cmd":"ping","id":7})", true, 7},
        {R"({"cmd":"ping","id":7.0})", true, 7},
        {R"({"cmd":"ping","id":"7"})", true, std::nullopt},
        {R"({"cmd":"ping","id":7.5})", true, std::nullopt},
        {R"({"cmd":"ping","id":true})", true, std::nullopt},
        {R"({"cmd":"ping","id":-3})", true, -3},
        {R"({"cmd":"ping","id":9223372036854775808})", true, std::nullopt},
        {R"({"cmd":"ping","id":-9223372036854775808})", true, INT64_MIN},
        {R"({"cmd":"ping","id":-9223372036854775809})", true, std::nullopt},
        {R"([{"cmd":"ping"}])", false, std::nullopt},
        {R"({"id":4})", false, std::nullopt},
        {R"({"cmd":4})", false, std::nullopt},
        {R"({"cmd":"ping"} trailing)", false, std::nullopt},
        {R"({"cmd":"ping", /* c */ "id":1})", false, std::nullopt},
        {"not json", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto command = CommandParameters::parseCommandLine(c.line);
        ASSERT_EQ(command.has_value(), c.parses);
        if (command) {
            EXPECT_EQ(command->id, c.id);
        }
    }
}

TEST(CommandParametersTest, ParametersOfTheWrongTypeCountAsAbsent)
{
    const auto object = nlohmann::json::parse(R"({"s":"x","n":1.5,"i":3,"b":true,"list":["cmd",3,"shift"],"nul":null,"big":1e300})");
    EXPECT_EQ(CommandParameters::stringParameter(object, "s"), "x");
    EXPECT_EQ(CommandParameters::stringParameter(object, "i"), std::nullopt);
    EXPECT_EQ(CommandParameters::numberParameter(object, "i"), 3.0);
    EXPECT_EQ(CommandParameters::numberParameter(object, "b"), std::nullopt);
    EXPECT_EQ(CommandParameters::integerParameter(object, "n"), std::nullopt);
    EXPECT_EQ(CommandParameters::integerParameter(object, "big"), std::nullopt);
    EXPECT_EQ(CommandParameters::integerParameter(object, "nul"), std::nullopt);
    EXPECT_EQ(CommandParameters::boolParameter(object, "b"), true);
    EXPECT_EQ(CommandParameters::boolParameter(object, "s"), std::nullopt);
    EXPECT_EQ(CommandParameters::stringListParameter(object, "list"), (std::vector<std::string>{"cmd", "shift"}));
    EXPECT_TRUE(CommandParameters::stringListParameter(object, "s").empty());
}

TEST(CommandParametersTest, ClampsToTheDocumentedRanges)
{
    struct Case {
        std::int64_t (*clamp)(std::int64_t);
        std::int64_t input;
        std::int64_t expected;
    };
    const Case cases[] = {
        {CommandParameters::clampFps, 500, 120},
        {CommandParameters::clampFps, 0, 1},
        {CommandParameters::clampFps, 30, 30},
        {CommandParameters::clampMaxDim, 10, 256},
        {CommandParameters::clampMaxDim, 9999, 2560},
        {CommandParameters::clampBitrate, 1, 250000},
        {CommandParameters::clampBitrate, 1000000000, 20000000},
        {CommandParameters::clampButtonDurationMs, 3, 20},
        {CommandParameters::clampButtonDurationMs, 60000, 5000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.clamp(c.input), c.expected) << c.input;
}

TEST(UnicodeWhitespaceTest, TrimsUnicodeSpacesAndLineBreaksOnly)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""}, {" \t\r\n", ""}, {"\xC2\xA0{}\xE2\x80\xA8", "{}"},                            // no-break space, line separator
        {"\xE3\x80\x80 a b \xE2\x80\x83", "a b"}, {"x\xC2\xA0", "x"}, {"\xC3\xA9", "\xC3\xA9"}, // é is not white space
        {"\xFF ", "\xFF"},                                                                      // a malformed byte stops the trim
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnicodeWhitespace::trim(c.input), c.expected) << c.input;
}

TEST(CommandLineReaderTest, SplitsLinesAcrossChunksAndKeepsTheUnterminatedRest)
{
    CommandLineReader reader;
    reader.feed("{\"cmd\":\"pi");
    EXPECT_FALSE(reader.next());
    reader.feed("ng\"}\n\n{\"cmd\":");
    auto first = reader.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "{\"cmd\":\"ping\"}");
    auto empty = reader.next();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, "");
    EXPECT_FALSE(reader.next());
    reader.feed("\"probe\"}");
    auto rest = reader.finish();
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->text, "{\"cmd\":\"probe\"}");
    EXPECT_FALSE(reader.finish());
}

TEST(CommandLineReaderTest, AnOverlongLineIsReportedOnceAndSkipped)
{
    CommandLineReader reader(8);
    reader.feed("0123456789");
    auto overflow = reader.next();
    ASSERT_TRUE(overflow);
    EXPECT_EQ(overflow->kind, CommandLineReader::Kind::overflow);
    reader.feed("still the same line");
    EXPECT_FALSE(reader.next());
    reader.feed("\nshort\nabcdefghijk\n");
    auto line = reader.next();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->kind, CommandLineReader::Kind::line);
    EXPECT_EQ(line->text, "short");
    auto second = reader.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind, CommandLineReader::Kind::overflow);
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.finish());
}

} // namespace
} // namespace orvane::simhelper
