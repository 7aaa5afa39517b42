#include "core/snapshot/snapshot_token.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvane {

void PrintTo(const SnapshotTokenValidationError& error, std::ostream* out)
{
    *out << error.code << ": " << error.message;
    for (const auto& [key, value] : error.details)
        *out << " [" << key << "=" << value << "]";
}

void PrintTo(const Point& point, std::ostream* out)
{
    *out << "(" << point.x << ", " << point.y << ")";
}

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
        {" s0000002a\n", 42},
        {"sffffffff", 0xffffffffULL},
        {"S0000002a", std::nullopt},
        {"s0000002A", std::nullopt},
        {"s000002a", std::nullopt},
        {"s00000002a", std::nullopt},
        {"t0000002a", std::nullopt},
        {"", std::nullopt},
        {"s0000002\u00e9", std::nullopt},
        {"s 000002a", std::nullopt},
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
    for (const std::string token :
        {"s0000002a:", "s0000002a:-1", "s0000002a:+1", "s0000002a: 1", "s0000002a:1:2", "s0000002a:99999999999999999999"}) {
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

SnapshotTokenValidationError staleToken(std::string message, std::map<std::string, std::string> details)
{
    return {"stale_element_token", std::move(message), std::move(details)};
}

const std::string refresh = "; call observe to obtain fresh tokens";

TEST(SnapshotTokenTest, ValidateTargetChecksTokenSnapshotAndElementInOrder)
{
    const SnapshotElementIdentity save{3, "AXButton", "Save", {"AXPress"}, "sig-save"};
    SnapshotElementIdentity renamed = save;
    renamed.name = "Save As";
    SnapshotElementIdentity renamedElsewhere = renamed;
    renamedElsewhere.internalSignature = "sig-other";
    SnapshotElementIdentity unsigned_ = renamed;
    unsigned_.internalSignature.clear();
    SnapshotElementIdentity cachedUnsigned = save;
    cachedUnsigned.internalSignature.clear();
    const std::string uuid = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";

    // A strict target that passes: a cached and a current element with the same signature.
    const ElementTargetCheck valid{.requestedIndex = 3, .cachedSnapshotId = uuid, .cachedElement = save, .currentElement = save};
    auto with = [&](auto change) {
        ElementTargetCheck target = valid;
        change(target);
        return target;
    };
    struct Case {
        std::string name;
        ElementTargetCheck target;
        std::optional<SnapshotTokenValidationError> error;
    };
    const std::vector<Case> cases = {
        {"valid", valid, std::nullopt},
        {"token index differs, before any cache check",
            with([](auto& t) { t.requestedIndex = 5, t.elementToken = " s0000002a:6", t.cachedSnapshotExpired = true; }),
            SnapshotTokenValidationError{"invalid_argument", "element_token ' s0000002a:6' index 6 does not match elementIndex 5", {}}},
        {"malformed token", with([](auto& t) { t.elementToken = "s2a:3"; }),
            SnapshotTokenValidationError{"invalid_argument", "invalid element_token 's2a:3': expected 's<8hex>:<index>'", {}}},
        {"blank token is no token", with([](auto& t) { t.elementToken = " \n", t.allowUncached = true, t.cachedSnapshotExpired = true; }),
            std::nullopt},
        {"expired, named by the trimmed snapshot id",
            with([](auto& t) { t.requestedSnapshotId = " s0000002a ", t.latestSnapshotId = "s0000002a", t.cachedSnapshotExpired = true; }),
            staleToken("snapshot 's0000002a' has expired" + refresh,
                {{"reason", "snapshot_expired_or_unknown"}, {"providedSnapshotId", "s0000002a"}, {"latestSnapshotId", "s0000002a"}})},
        {"expired, named by the cached id", with([](auto& t) { t.cachedSnapshotExpired = true; }),
            staleToken("snapshot '" + uuid + "' has expired" + refresh, {{"reason", "snapshot_expired_or_unknown"}})},
        {"expired, unknown", with([](auto& t) { t.cachedSnapshotExpired = true, t.cachedSnapshotId.reset(); }),
            staleToken("snapshot 'unknown' has expired" + refresh, {{"reason", "snapshot_expired_or_unknown"}})},
        {"expired token despite allowUncached",
            with([](auto& t) { t.elementToken = "s0000002a:3", t.allowUncached = true, t.cachedSnapshotExpired = true; }),
            staleToken("snapshot 's0000002a' has expired" + refresh,
                {{"reason", "snapshot_expired_or_unknown"}, {"providedSnapshotId", "s0000002a"}, {"elementToken", "s0000002a:3"}})},
        {"expired but uncached allowed", with([](auto& t) { t.cachedSnapshotExpired = true, t.allowUncached = true; }), std::nullopt},
        {"superseded: the token's id wins over the snapshot id",
            with([](auto& t) { t.elementToken = " s0000002a:3", t.requestedSnapshotId = "s0000002c", t.latestSnapshotId = "s0000002b"; }),
            staleToken("element target belongs to stale or unknown snapshot 's0000002a' (latest is 's0000002b')" + refresh,
                {{"reason", "snapshot_superseded"}, {"providedSnapshotId", "s0000002a"}, {"latestSnapshotId", "s0000002b"},
                    {"elementToken", "s0000002a:3"}})},
        {"newer than the latest", with([](auto& t) { t.requestedSnapshotId = "s0000002c", t.latestSnapshotId = "s0000002b"; }),
            staleToken("element target belongs to stale or unknown snapshot 's0000002c' (latest is 's0000002b')" + refresh,
                {{"reason", "snapshot_expired_or_unknown"}, {"providedSnapshotId", "s0000002c"}, {"latestSnapshotId", "s0000002b"}})},
        {"same sequence with spaces is current",
            with([](auto& t) { t.requestedSnapshotId = "s0000002b", t.latestSnapshotId = " s0000002b"; }), std::nullopt},
        {"superseded but uncached allowed",
            with([](auto& t) { t.requestedSnapshotId = "s0000002a", t.latestSnapshotId = "s0000002b", t.allowUncached = true; }),
            std::nullopt},
        {"no cached element and no expected signature", with([](auto& t) { t.cachedElement.reset(); }),
            staleToken("element 3 requires a fresh snapshot token or cached snapshot; call observe first",
                {{"reason", "snapshot_expired_or_unknown"}})},
        {"a blank expected signature is none", with([](auto& t) { t.cachedElement.reset(), t.expectedSignature = "   "; }),
            staleToken("element 3 requires a fresh snapshot token or cached snapshot; call observe first",
                {{"reason", "snapshot_expired_or_unknown"}})},
        {"no cached element, the expected signature is checked against the current one",
            with([](auto& t) { t.cachedElement.reset(), t.expectedSignature = " axbutton|save|axpress "; }), std::nullopt},
        {"expected signature equal to the internal one", with([](auto& t) { t.expectedSignature = "sig-save"; }), std::nullopt},
        {"expected signature differs",
            with([](auto& t) { t.expectedSignature = "axbutton|open|axpress", t.requestedSnapshotId = "s0000002a"; }),
            staleToken("element 3 signature changed since snapshot 's0000002a'" + refresh,
                {{"reason", "element_signature_changed"}, {"providedSnapshotId", "s0000002a"}})},
        {"expected signature differs without a snapshot id, uncached allowed",
            with([](auto& t) { t.expectedSignature = "axbutton|open|axpress", t.allowUncached = true, t.cachedElement.reset(); }),
            staleToken("element 3 signature changed since snapshot 'cached'" + refresh, {{"reason", "element_signature_changed"}})},
        {"renamed, internal signatures equal", with([&](auto& t) { t.currentElement = renamed; }), std::nullopt},
        {"renamed, internal signatures differ", with([&](auto& t) { t.currentElement = renamedElsewhere; }),
            staleToken("element 3 changed since the last snapshot" + refresh,
                {{"reason", "element_signature_changed"}, {"providedSnapshotId", uuid}})},
        {"renamed, internal signatures both empty",
            with([&](auto& t) { t.cachedElement = cachedUnsigned, t.currentElement = unsigned_, t.requestedSnapshotId = "s00000001"; }),
            staleToken("element 3 changed since the last snapshot" + refresh,
                {{"reason", "element_signature_changed"}, {"providedSnapshotId", "s00000001"}})},
        {"same canonical signature, internal ones differ", with([&](auto& t) { t.cachedElement = cachedUnsigned; }), std::nullopt},
        {"gone from the window", with([&](auto& t) { t.currentElement.reset(), t.latestSnapshotId = uuid; }),
            staleToken("element 3 is no longer present in the current window" + refresh,
                {{"reason", "element_missing"}, {"latestSnapshotId", uuid}})},
        {"gone, uncached allowed", with([](auto& t) { t.currentElement.reset(), t.allowUncached = true; }),
            SnapshotTokenValidationError{"element_not_found", "no element 3", {}}},
        {"cache miss, uncached allowed", with([](auto& t) { t.cachedElement.reset(), t.allowUncached = true; }), std::nullopt},
    };
    for (const auto& [name, target, error] : cases)
        EXPECT_EQ(SnapshotToken::validateTarget(target), error) << name;
}

TEST(SnapshotTokenTest, ValidatePerceptionTargetYieldsTheCentreInsideTheWindow)
{
    const PerceptionTargetCheck valid{.allowPerceptionTarget = true, .targetBounds = Rect{{10, 10}, {20, 20}}, .windowSize = {100, 80}};
    auto with = [&](auto change) {
        PerceptionTargetCheck target = valid;
        change(target);
        return target;
    };
    const SnapshotTokenValidationError badBounds{"invalid_argument", "perception target requires valid positive window-local bounds", {}};
    auto outside = [](const std::string& where) {
        return staleToken("perception target center " + where + "; call observe to obtain fresh tokens",
            {{"reason", "element_bounds_out_of_window"}});
    };
    struct Case {
        std::string name;
        PerceptionTargetCheck target;
        std::variant<Point, SnapshotTokenValidationError> result;
    };
    const std::vector<Case> cases = {
        {"centre", valid, Point{20, 20}},
        {"not allowed, before anything else", with([](auto& t) { t.allowPerceptionTarget = false, t.elementToken = "bad"; }),
            SnapshotTokenValidationError{"action_not_supported",
                "OCR perception targets are only supported for click, right_click, double_click, and move_cursor actions", {}}},
        {"malformed token, no index comparison", with([](auto& t) { t.elementToken = "s0000002a:x"; }),
            SnapshotTokenValidationError{"invalid_argument", "invalid element index in element_token 's0000002a:x'", {}}},
        {"a token of any index", with([](auto& t) { t.elementToken = "s0000002a:40"; }), Point{20, 20}},
        {"expired even without a token",
            with([](auto& t) { t.requestedSnapshotId = "s00000003", t.cachedSnapshotExpired = true, t.latestSnapshotId = "s00000004"; }),
            staleToken("perception snapshot 's00000003' has expired" + refresh,
                {{"reason", "snapshot_expired_or_unknown"}, {"providedSnapshotId", "s00000003"}, {"latestSnapshotId", "s00000004"}})},
        {"expired, unknown", with([](auto& t) { t.cachedSnapshotExpired = true; }),
            staleToken("perception snapshot 'unknown' has expired" + refresh, {{"reason", "snapshot_expired_or_unknown"}})},
        {"superseded", with([](auto& t) { t.elementToken = "s00000003:9", t.latestSnapshotId = "s00000004"; }),
            staleToken("perception target belongs to stale or unknown snapshot 's00000003' (latest is 's00000004')" + refresh,
                {{"reason", "snapshot_superseded"}, {"providedSnapshotId", "s00000003"}, {"latestSnapshotId", "s00000004"},
                    {"elementToken", "s00000003:9"}})},
        {"beyond the bottom right", with([](auto& t) {
             t.targetBounds = Rect{{90, 70}, {20, 20}};
         }),
            outside("(100, 80) is outside current window bounds (100x80)")},
        {"centre on the right edge", with([](auto& t) {
             t.targetBounds = Rect{{80, 30}, {40, 20}};
         }),
            outside("(100, 40) is outside current window bounds (100x80)")},
        {"centre on the bottom edge", with([](auto& t) {
             t.targetBounds = Rect{{10, 70}, {20, 20}};
         }),
            outside("(20, 80) is outside current window bounds (100x80)")},
        {"centre on the top left corner", with([](auto& t) {
             t.targetBounds = Rect{{-5, -5}, {10, 10}};
         }),
            Point{0, 0}},
        {"halves round away from zero", with([](auto& t) {
             t.targetBounds = Rect{{-3.5, 10}, {2, 20}}, t.windowSize = {100.5, 80};
         }),
            outside("(-3, 20) is outside current window bounds (101x80)")},
        {"a small negative centre has no sign", with([](auto& t) {
             t.targetBounds = Rect{{-0.6, 10}, {0.4, 20}};
         }),
            outside("(0, 20) is outside current window bounds (100x80)")},
        {"empty window", with([](auto& t) {
             t.windowSize = {0, 80};
         }),
            staleToken("target window has empty bounds" + refresh, {{"reason", "element_bounds_out_of_window"}})},
        {"no bounds", with([](auto& t) { t.targetBounds.reset(); }), badBounds},
        {"zero width", with([](auto& t) {
             t.targetBounds = Rect{{10, 10}, {0, 20}};
         }),
            badBounds},
        {"infinite origin", with([](auto& t) {
             t.targetBounds = Rect{{std::numeric_limits<double>::infinity(), 10}, {10, 20}};
         }),
            badBounds},
        {"bad bounds in an empty window", with([](auto& t) {
             t.targetBounds = Rect{{10, 10}, {10, -1}}, t.windowSize = {};
         }),
            badBounds},
    };
    for (const auto& [name, target, result] : cases)
        EXPECT_EQ(SnapshotToken::validatePerceptionTarget(target), result) << name;
}

} // namespace
} // namespace orvane
