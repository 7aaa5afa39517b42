#include "core/actions/action_argument_validation.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

JSONParams paramsWith(JSONValue value)
{
    return {{"k", std::move(value)}};
}

// The message of the ProviderError a reader throws, or "" when it returns.
template <typename Read> std::string errorOf(Read read)
{
    try {
        read();
    } catch (const ProviderError& error) {
        EXPECT_EQ(error.code(), "invalid_argument");
        return error.message();
    }
    return "";
}

TEST(ParameterReadersTest, RequiredStringsRefuseEverythingButStrings)
{
    struct Case {
        JSONParams params;
        const char* strict;        // requiredString: value or error
        const char* allowingEmpty; // requiredStringAllowingEmpty
    };
    const Case cases[] = {
        {paramsWith("text"), "text", "text"},
        {paramsWith(""), "missing k", ""},
        {paramsWith(1), "missing k", "missing k"},
        {paramsWith(true), "missing k", "missing k"},
        {paramsWith(nullptr), "missing k", "missing k"},
        {{}, "missing k", "missing k"},
    };
    for (const auto& testCase : cases) {
        std::string value;
        auto strictError = errorOf([&] { value = requiredString(testCase.params, "k"); });
        EXPECT_EQ(strictError.empty() ? value : strictError, testCase.strict);
        value.clear();
        auto lenientError = errorOf([&] { value = requiredStringAllowingEmpty(testCase.params, "k"); });
        EXPECT_EQ(lenientError.empty() ? value : lenientError, testCase.allowingEmpty);
    }
}

TEST(ParameterReadersTest, IntegersTruncateTowardZeroAndMustFit)
{
    struct Case {
        JSONParams params;
        std::string required; // value or error of requiredInteger
        std::string optional; // value, "none" or error of optionalInteger
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {paramsWith(7.9), "7", "7"},
        {paramsWith(-2.9), "-2", "-2"},
        {paramsWith(0.0), "0", "0"},
        {paramsWith(1e30), "k is out of range", "k is out of range"},
        {paramsWith(-1e30), "k is out of range", "k is out of range"},
        {paramsWith(9223372036854775807.0), "k is out of range", "k is out of range"}, // rounds to 2^63
        {paramsWith(-9223372036854775808.0), "-9223372036854775808", "-9223372036854775808"},
        {paramsWith(infinity), "missing k", "k is out of range"},
        {paramsWith("7"), "missing k", "none"},
        {paramsWith(true), "missing k", "none"},
        {{}, "missing k", "none"},
    };
    for (const auto& testCase : cases) {
        std::int64_t value = 0;
        auto error = errorOf([&] { value = requiredInteger(testCase.params, "k"); });
        EXPECT_EQ(error.empty() ? std::to_string(value) : error, testCase.required);
        std::optional<std::int64_t> optional;
        error = errorOf([&] { optional = optionalInteger(testCase.params, "k"); });
        EXPECT_EQ(error.empty() ? (optional ? std::to_string(*optional) : "none") : error, testCase.optional);
    }
}

TEST(ParameterReadersTest, BoundedIntegerFitsTheTargetType)
{
    EXPECT_EQ(boundedInteger<std::int32_t>(2147483647.9), 2147483647);
    EXPECT_EQ(boundedInteger<std::int32_t>(2147483648.0), std::nullopt);
    EXPECT_EQ(boundedInteger<std::uint32_t>(-0.5), 0U);
    EXPECT_EQ(boundedInteger<std::uint32_t>(-1.0), std::nullopt);
    EXPECT_EQ(boundedInteger<std::int64_t>(std::nan("")), std::nullopt);
}

TEST(ParameterReadersTest, RequiredNumberAndNullable)
{
    EXPECT_EQ(requiredNumber(paramsWith(2.5), "k"), 2.5);
    EXPECT_EQ(errorOf([] { requiredNumber(paramsWith(std::nan("")), "k"); }), "missing k");
    EXPECT_EQ(jsonNullable(std::nullopt), nlohmann::json(nullptr));
    EXPECT_EQ(jsonNullable(std::string("x")), nlohmann::json("x"));
}

template <typename Value> std::string describe(const Validated<Value>& validated)
{
    if (auto* error = std::get_if<ActionArgumentValidationError>(&validated))
        return "error: " + error->message;
    if constexpr (std::is_same_v<Value, MouseButtonSelection> || std::is_same_v<Value, DeliveryMode>)
        return rawValue(std::get<Value>(validated));
    else if constexpr (std::is_same_v<Value, std::string>)
        return std::get<Value>(validated);
    else {
        std::ostringstream text;
        text << std::get<Value>(validated);
        return text.str();
    }
}

TEST(ActionArgumentValidationTest, PositiveNumbers)
{
    using namespace ActionArgumentValidation;
    struct Case {
        std::optional<double> value;
        std::string integer;
        std::string number;
    };
    const Case cases[] = {
        {std::nullopt, "1", "1"},
        {2.5, "2", "2.5"},
        {0.5, "0", "0.5"}, // positivity is judged before truncation
        {0.0, "error: clickCount must be a positive integer", "error: pages must be a positive number"},
        {-1.0, "error: clickCount must be a positive integer", "error: pages must be a positive number"},
        {1e300, "error: clickCount must be a positive integer", "1e+300"},
        {std::numeric_limits<double>::infinity(), "error: clickCount must be a positive integer", "error: pages must be a positive number"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(describe(positiveInteger(testCase.value, 1, "clickCount")), testCase.integer);
        EXPECT_EQ(describe(positiveNumber(testCase.value, 1.0, "pages")), testCase.number);
    }
}

TEST(ActionArgumentValidationTest, WordArguments)
{
    using namespace ActionArgumentValidation;
    EXPECT_EQ(describe(mouseButton(std::nullopt)), "left");
    for (const char* button : {"left", "right", "middle"})
        EXPECT_EQ(describe(mouseButton(std::string(button))), button);
    EXPECT_EQ(describe(mouseButton(std::string("Left"))), "error: unsupported mouse button 'Left'");
    EXPECT_TRUE(hasAccessibilityAction(MouseButtonSelection::right));
    EXPECT_FALSE(hasAccessibilityAction(MouseButtonSelection::middle));

    for (const char* direction : {"up", "down", "left", "right"})
        EXPECT_EQ(describe(scrollDirection(direction)), direction);
    EXPECT_EQ(describe(scrollDirection("UP")), "error: unsupported scroll direction: UP");

    struct ModeCase {
        std::optional<std::string> raw;
        std::string expected;
    };
    const ModeCase modes[] = {
        {std::nullopt, "auto"},
        {"", "auto"},
        {" \n\t", "auto"},
        {"  BackGround\n", "background"},
        {"foreground", "foreground"},
        {"AUTO", "auto"},
        {" Sideways ", "error: invalid delivery mode 'Sideways'; expected auto, background, or foreground"},
    };
    for (const auto& mode : modes)
        EXPECT_EQ(describe(deliveryMode(mode.raw)), mode.expected);
    EXPECT_EQ(deliveryModeFromRawValue("Auto"), std::nullopt);
}

TEST(ActionArgumentValidationTest, DeliveryParameterThrowsTheValidatorMessage)
{
    EXPECT_EQ(deliveryModeParameter({{"delivery", JSONValue(" foreground ")}}), DeliveryMode::foreground);
    EXPECT_EQ(deliveryModeParameter({{"delivery", JSONValue(3)}}), DeliveryMode::automatic);
    EXPECT_EQ(errorOf([] {
        deliveryModeParameter({{"delivery", JSONValue("x")}});
    }),
        "invalid delivery mode 'x'; expected auto, background, or foreground");
}

} // namespace
} // namespace orvane
