#include "core/snapshot_token.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(SnapshotTokenTest, FormatsIdsAndTokens)
{
    EXPECT_EQ(SnapshotToken::formatSnapshotId(42), "s0000002a");
    EXPECT_EQ(SnapshotToken::formatSnapshotId(0), "s00000000");
    EXPECT_EQ(SnapshotToken::formatSnapshotId(0x1'0000'0000ULL), "s100000000");
    EXPECT_EQ(SnapshotToken::format(42, 7), "s0000002a:7");
}

TEST(SnapshotTokenTest, ParsesOnlyExactSequenceIds)
{
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {" s0000002a\n", 42}, {"sffffffff", 0xffffffffULL}, {"S0000002a", std::nullopt}, {"s0000002A", std::nullopt},
        {"s000002a", std::nullopt}, {"s00000002a", std::nullopt}, {"t0000002a", std::nullopt}, {"", std::nullopt},
        {"s0000002\u00e9", std::nullopt}, {"s 000002a", std::nullopt},
    };
    for (const auto& [text, sequence] : cases)
        EXPECT_EQ(SnapshotToken::parseSnapshotSequence(text), sequence) << text;
}

TEST(SnapshotTokenTest, ParsesTokensAndReportsEachError)
{
    auto parsed = SnapshotToken::parse("  s0000002a:7 ");
    ASSERT_TRUE(std::holds_alternative<ParsedElementToken>(parsed));
    EXPECT_EQ(std::get<ParsedElementToken>(parsed), (ParsedElementToken{"s0000002a", 42, 7, "s0000002a:7"}));
    EXPECT_EQ(std::get<ParsedElementToken>(SnapshotToken::parse("s0000002a:007")).index, 7);
    EXPECT_EQ(std::get<ParsedElementToken>(SnapshotToken::parse("s0000002a :3")).snapshotId, "s0000002a ");

    for (const std::string token : {"s0000002a", "s000002a:7", " x:1", ":1"}) {
        auto error = SnapshotToken::parse(token);
        ASSERT_TRUE(std::holds_alternative<SnapshotTokenValidationError>(error)) << token;
        EXPECT_EQ(std::get<SnapshotTokenValidationError>(error),
            (SnapshotTokenValidationError{"invalid_argument", "invalid element_token '" + token + "': expected 's<8hex>:<index>'", {}}));
    }
    for (const std::string token : {"s0000002a:", "s0000002a:-1", "s0000002a:+1", "s0000002a: 1", "s0000002a:1:2",
             "s0000002a:99999999999999999999"}) {
        auto error = SnapshotToken::parse(token);
        ASSERT_TRUE(std::holds_alternative<SnapshotTokenValidationError>(error)) << token;
        EXPECT_EQ(std::get<SnapshotTokenValidationError>(error),
            (SnapshotTokenValidationError{"invalid_argument", "invalid element index in element_token '" + token + "'", {}}));
    }
}

TEST(SnapshotTokenTest, SignaturesNormaliseRoleNameAndActions)
{
    EXPECT_EQ(SnapshotToken::computeSignature(" AXButton ", "Save\n Copy ", {"AXPress", " axpress", "AXShowMenu", ""}),
        "axbutton|save copy|axpress,axshowmenu");
    EXPECT_EQ(SnapshotToken::computeSignature("AXRow", "", {}), "axrow||");
    EXPECT_EQ(SnapshotToken::computeSignature("", "", {}), "||");
    EXPECT_EQ(SnapshotToken::computeSignature("AXButton", "\u00c9cole A|B", {}), "axbutton|\u00c9cole a|b|");
    EXPECT_EQ(SnapshotToken::computeSignature("r", "n", {"b", "a_", "a"}), "r|n|a,a_,b");
    EXPECT_EQ(SnapshotToken::computeSignature("r", "a\u2028\u00a0b", {"\u00e9", "z"}), "r|a b|z,\u00e9");
}

TEST(SnapshotTokenTest, IdentityMatchesCanonicalOrInternalSignature)
{
    SnapshotElementIdentity identity{3, "AXButton", "Save", {"AXPress"}, "internal"};
    EXPECT_TRUE(identity.matches("axbutton|save|axpress"));
    EXPECT_TRUE(identity.matches("internal"));
    EXPECT_FALSE(identity.matches("axbutton|save|"));
    identity.internalSignature.clear();
    EXPECT_FALSE(identity.matches(""));
}

TEST(SnapshotTokenTest, MismatchReasons)
{
    const std::string uuidA = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";
    const std::string uuidB = "2B4E28BA-2FA1-11D2-883F-0016D3CCA427";
    const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> cases = {
        {"s0000002a", "s0000002b", "snapshot_superseded"},
        {"s0000002b", "s0000002a", "snapshot_expired_or_unknown"},
        {"s0000002a", "s0000002a", std::nullopt},
        {" s0000002a", "s0000002a", std::nullopt},
        {uuidA, "s0000002a", "snapshot_expired_or_unknown"},
        {"s0000002a", uuidA, "snapshot_expired_or_unknown"},
        {uuidA, uuidB, "snapshot_superseded"},
        {uuidA, uuidA, std::nullopt},
    };
    for (const auto& [provided, latest, reason] : cases)
        EXPECT_EQ(SnapshotToken::snapshotMismatchReason(provided, latest), reason) << provided << " vs " << latest;
}

} // namespace
} // namespace orvane
