#include "core/accessibility/attribute_value_coercion.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

using Value = AttributeValueCoercion::Value;
using Coercion = AttributeValueCoercion;

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

std::string described(const std::optional<Value>& value)
{
    if (!value)
        return "none";
    static const char* const kinds[] = {"string", "integer", "double", "boolean"};
    return std::string(kinds[value->index()]) + " " + Coercion::preview(*value);
}

std::string described(const Coercion::ReadbackComparison& comparison)
{
    if (const auto* match = std::get_if<Coercion::Match>(&comparison))
        return "match " + match->actualPreview;
    if (const auto* mismatch = std::get_if<Coercion::Mismatch>(&comparison))
        return "mismatch " + mismatch->actualPreview;
    return "unsupported";
}

TEST(AttributeValueCoercionTest, ParseIntegerWorksOnDigitStrings)
{
    struct Case {
        std::string text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        // Plain integers, with and without a sign.
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"-0", 0},
        {"007", 7},
        {"00000000000000000000000001", 1},
        {"9223372036854775807", int64Max},
        {"-9223372036854775808", int64Min},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        // Decimal fractions that are whole numbers.
        {"42.0", 42},
        {"5.", 5},
        {"0.000", 0},
        {"-.5e1", -5},
        {".5e1", 5},
        {"1." + std::string(1000, '0'), 1},
        {"42.5", std::nullopt},
        {".5", std::nullopt},
        {"1.2.3", std::nullopt},
        // Exponents.
        {"4.2e1", 42},
        {"1.5e3", 1500},
        {"1E2", 100},
        {"1e+2", 100},
        {"100e-2", 1},
        {"1200e-2", 12},
        {"0.1e1", 1},
        {"5.e-0", 5},
        {"1e18", 1000000000000000000},
        {"1000000000000000000000e-3", 1000000000000000000},
        {"9.223372036854775807e18", int64Max},
        {"-9.223372036854775808e18", int64Min},
        {"9.223372036854775808e18", std::nullopt},
        {"1e19", std::nullopt},
        {"1e-2", std::nullopt},
        {"1e-9223372036854775808", std::nullopt},
        // An exponent too large for 64 bits only matters when there are significant digits.
        {"-0e99999999999999999999", 0},
        {"0.0e-99999999999999999999", 0},
        {"1e99999999999999999999", std::nullopt},
        // Not numbers.
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1e2e3", std::nullopt},
        {"1e2.0", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {"1,000", std::nullopt},
        {" 5", std::nullopt},
        {"0x10", std::nullopt},
        {"\xd9\xa1\xd9\xa2", std::nullopt}, // Arabic-Indic digits
        {"inf", std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Coercion::parseInteger(testCase.text), testCase.expected) << testCase.text;
}

TEST(AttributeValueCoercionTest, DecodeKeepsTheFourKindsApart)
{
    struct Case {
        AccessibilityValue value;
        std::string expected;
    };
    const Case cases[] = {
        {std::string("  text "), "string   text "},
        {true, "boolean true"},
        {std::int64_t{10}, "integer 10"},
        {0.5, "double 0.5"},
        {std::numeric_limits<double>::infinity(), "none"},
        {std::nan(""), "none"},
        {AccessibilityURL{"https://example.org"}, "none"},
        {Rect{{0, 0}, {1, 1}}, "none"},
        {AccessibilityRange{0, 1}, "none"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(described(Coercion::decode(testCase.value)), testCase.expected) << testCase.expected;
}

TEST(AttributeValueCoercionTest, CoerceReadsTheTextAsTheExistingKind)
{
    struct Case {
        Value matching;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        // Text is written as given, spaces and all.
        {std::string("old"), " a \n", "string  a \n"},
        {std::string("old"), "", "string "},
        {std::int64_t{10}, "42", "integer 42"},
        {std::int64_t{10}, " 42\n", "integer 42"},
        {std::int64_t{10}, "4.2e1", "integer 42"},
        {std::int64_t{10}, "42.5", "none"},
        {std::int64_t{10}, "", "none"},
        {0.5, " 0.75 ", "double 0.75"},
        {0.5, "-2", "double -2.0"},
        {0.5, "0x1.8p1", "double 3.0"},
        {0.5, "+.5", "double 0.5"},
        {0.5, "1e-400", "double 0.0"},
        {0.5, "inf", "none"},
        {0.5, "nan", "none"},
        {0.5, "1e400", "none"},
        {0.5, "1,5", "none"},
        {0.5, "1.5x", "none"},
        {0.5, "  ", "none"},
        {true, "TRUE", "boolean true"},
        {false, " 1 ", "boolean true"},
        {true, "False", "boolean false"},
        {true, "0", "boolean false"},
        {true, "yes", "none"},
        {true, "01", "none"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(described(Coercion::coerce(testCase.text, testCase.matching)), testCase.expected) << testCase.text;
}

TEST(AttributeValueCoercionTest, TheExistingValueDecidesWhatIsWritten)
{
    struct Case {
        std::optional<AccessibilityValue> existing;
        std::string requested;
        std::string expected;
    };
    const Case cases[] = {
        {std::int64_t{10}, "42", "integer 42"},
        {std::int64_t{10}, "42.0", "integer 42"},
        {std::int64_t{10}, "4.2e1", "integer 42"},
        {std::int64_t{10}, "+42", "integer 42"},
        {std::int64_t{10}, "42.5", "string 42.5"},
        {0.5, " 0.75 ", "double 0.75"},
        {0.5, "inf", "string inf"},
        {true, "TRUE", "boolean true"},
        {false, "1", "boolean true"},
        {true, "yes", "string yes"},
        {std::string("Hello"), "", "string "},
        {std::nullopt, "42", "string 42"},
        {std::nan(""), "42", "string 42"},
        {AccessibilityURL{"https://example.org"}, "42", "string 42"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(described(Coercion(testCase.existing, testCase.requested).writeValue()), testCase.expected) << testCase.requested;

    EXPECT_EQ(Coercion(std::int64_t{10}, "42").writeAttributeValue(), AccessibilityValue(std::int64_t{42}));
    EXPECT_EQ(Coercion(0.5, "2").writeAttributeValue(), AccessibilityValue(2.0));
    EXPECT_EQ(Coercion(false, "true").writeAttributeValue(), AccessibilityValue(true));
    EXPECT_EQ(Coercion(std::nullopt, "x").writeAttributeValue(), AccessibilityValue(std::string("x")));
}

TEST(AttributeValueCoercionTest, ReadbackMatchesOnlyTheSameKindAndValue)
{
    struct Case {
        std::optional<AccessibilityValue> existing;
        std::string requested;
        std::optional<AccessibilityValue> readback;
        std::string expected;
    };
    const Case cases[] = {
        {std::int64_t{10}, "42", std::int64_t{42}, "match 42"},
        {std::int64_t{10}, "42", std::string("42"), "mismatch 42"},
        {std::int64_t{10}, "42", std::int64_t{41}, "mismatch 41"},
        {std::int64_t{10}, "42", 42.0, "mismatch 42.0"},
        {0.5, "2", 2.0, "match 2.0"},
        {0.5, "0.75", 0.75, "match 0.75"},
        {true, "1", false, "mismatch false"},
        {true, "0", false, "match false"},
        {std::string("x"), "", std::string(""), "match "},
        {std::string("x"), "multi\nline", std::string("multi\nline"), "match multi\nline"},
        {std::string("x"), "y", std::nullopt, "unsupported"},
        {std::string("x"), "y", Rect{{0, 0}, {1, 1}}, "unsupported"},
        {0.5, "1", std::numeric_limits<double>::infinity(), "unsupported"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(described(Coercion(testCase.existing, testCase.requested).compare(testCase.readback)), testCase.expected)
            << testCase.requested;
}

TEST(AttributeValueCoercionTest, PreviewsWriteEachKindReadably)
{
    struct Case {
        Value value;
        std::string expected;
    };
    const Case cases[] = {
        {std::string(200, 'x'), std::string(200, 'x')},
        {std::int64_t{-5}, "-5"},
        {int64Min, "-9223372036854775808"},
        {2.0, "2.0"},
        {-3.0, "-3.0"},
        {0.0, "0.0"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e21, "1e+21"},
        {true, "true"},
        {false, "false"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Coercion::preview(testCase.value), testCase.expected);
}

} // namespace
} // namespace orvane
