#include "core/protocol/json_value.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(JSONValueTest, DecodesEveryKindToItsCase)
{
    auto value = JSONValue::fromJson(nlohmann::json::parse(R"({"t":true,"one":1,"s":"1","f":2.5,"n":null,"a":[1,"x"]})"));
    const auto& object = *value.object();
    EXPECT_NE(object.at("t").boolean(), nullptr);
    EXPECT_EQ(*object.at("one").number(), 1.0);
    EXPECT_EQ(*object.at("s").string(), "1");
    EXPECT_EQ(*object.at("f").number(), 2.5);
    EXPECT_TRUE(object.at("n").isNull());
    EXPECT_EQ(object.at("a"), JSONValue(JSONValue::Array{JSONValue(1), JSONValue("x")}));
}

} // namespace
} // namespace orvane
