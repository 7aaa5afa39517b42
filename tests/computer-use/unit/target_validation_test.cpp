#include "core/protocol/provider_error.hpp"
#include "core/snapshot/snapshot_token.hpp"
#include "core/actions/target_validation.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using ComputerSnapshotCachePolicy::WallTime;

std::shared_ptr<const ElementRecord> record(std::int64_t index, std::string role, std::string name, std::string signature = {})
{
    ElementRecord element;
    element.index = index;
    element.role = std::move(role);
    element.name = std::move(name);
    element.actions = {"AXPress"};
    element.signature = std::move(signature);
    return std::make_shared<const ElementRecord>(std::move(element));
}

// One window of Notes (pid 412, window 7, 100 x 80) as the client saw it: a button and a field.
Snapshot notesWindow(const std::string& id)
{
    Snapshot snapshot;
    snapshot.id = id;
    snapshot.app.name = "Notes";
    snapshot.app.pid = 412;
    snapshot.windowId = 7;
    snapshot.windowBounds = Rect{{300, 200}, {100, 80}};
    snapshot.elements = {{1, record(1, "AXButton", "Save", "sig-save")}, {2, record(2, "AXTextField", "Title")}};
    return snapshot;
}

class TargetValidationTest : public ::testing::Test {
protected:
    TargetValidationTest()
    {
        cache_.rememberSnapshot("notes", seen_.app, seen_, {}, std::nullopt);
        current_.elements[2] = record(2, "AXTextField", "Heading");
        current_.elements.erase(1);
        current_.elements[3] = record(3, "AXButton", "Save As", "sig-save");
    }

    // "code: message", with the details in brackets, or "valid".
    std::string validate(JSONParams params, bool allowPerceptionTarget = true)
    {
        params.emplace("app", "Notes");
        try {
            TargetValidation::validateRequestedElements(cache_, cache_.cachedSnapshot(params, std::nullopt, std::nullopt), current_, params,
                allowPerceptionTarget);
        } catch (const ProviderError& error) {
            std::string text = error.code() + ": " + error.message();
            for (const auto& [key, value] : error.details())
                text += " [" + key + "=" + value + "]";
            return text;
        }
        return "valid";
    }

    WallTime now_ = WallTime(std::chrono::hours(1000));
    SnapshotCache cache_{[this] { return now_; }};
    Snapshot seen_ = notesWindow("SEEN");
    Snapshot current_ = notesWindow("CURRENT");
};

TEST_F(TargetValidationTest, RequestsWithoutTargetsAreNotChecked)
{
    SnapshotCache empty{[this] { return now_; }};
    EXPECT_NO_THROW(TargetValidation::validateRequestedElements(empty, std::nullopt, current_,
        {{"x", 10}, {"y", 10}, {"elementIndex", "1"}, {"snapshotId", "gone"}, {"targetSource", "ax"}}, false));
}

TEST_F(TargetValidationTest, ElementTargetsAreCheckedAgainstTheSnapshotTheClientSaw)
{
    const std::string refresh = "; call observe to obtain fresh tokens";
    const std::vector<std::pair<JSONParams, std::string>> cases = {
        {{{"elementIndex", 1}},
            "stale_element_token: element 1 is no longer present in the current window" + refresh
                + " [latestSnapshotId=SEEN] [reason=element_missing]"},
        {{{"elementIndex", 1}, {"allowUncached", true}}, "element_not_found: no element 1"},
        {{{"elementIndex", 2.9}},
            "stale_element_token: element 2 changed since the last snapshot" + refresh
                + " [latestSnapshotId=SEEN] [providedSnapshotId=SEEN] [reason=element_signature_changed]"},
        {{{"elementIndex", 2}, {"expectedSignature", "axtextfield|heading|axpress"}}, "valid"},
        {{{"elementIndex", 3}},
            "stale_element_token: element 3 requires a fresh snapshot token or cached snapshot; call observe first"
            " [latestSnapshotId=SEEN] [reason=snapshot_expired_or_unknown]"},
        {{{"elementIndex", 3}, {"expectedSignature", "sig-save"}}, "valid"},
        {{{"elementIndex", 5}, {"elementToken", "s0000002a:6"}},
            "invalid_argument: element_token 's0000002a:6' index 6 does not match elementIndex 5"},
        {{{"elementIndex", 1e30}}, "invalid_argument: elementIndex is out of range"},
        // A snapshot id that is not the latest one for the window.
        {{{"elementIndex", 2}, {"snapshotId", "OTHER"}, {"expectedSignature", "axtextfield|heading|axpress"}},
            "stale_element_token: element target belongs to stale or unknown snapshot 'OTHER' (latest is 'SEEN')" + refresh
                + " [latestSnapshotId=SEEN] [providedSnapshotId=OTHER] [reason=snapshot_superseded]"},
        // A token while no sequence is tracked for the window: compared with the cached id,
        // unless the request names a sequence id too.
        {{{"elementIndex", 2}, {"elementToken", "s00000004:2"}, {"expectedSignature", "axtextfield|heading|axpress"}},
            "stale_element_token: element target belongs to stale or unknown snapshot 's00000004' (latest is 'SEEN')" + refresh
                + " [elementToken=s00000004:2] [latestSnapshotId=SEEN] [providedSnapshotId=s00000004] [reason=snapshot_expired_or_unknown]"},
        {{{"elementIndex", 2}, {"elementToken", "s00000004:2"}, {"snapshotId", "s00000004"},
             {"expectedSignature", "axtextfield|heading|axpress"}},
            "valid"},
        // The start of a drag fails before its end is looked at.
        {{{"fromElementIndex", 1}, {"toElementIndex", 7}},
            "stale_element_token: element 1 is no longer present in the current window" + refresh
                + " [latestSnapshotId=SEEN] [reason=element_missing]"},
        // The end of a drag alone, with the start's snapshot id and allowUncached as its defaults.
        {{{"toElementIndex", 1}, {"allowUncached", true}}, "element_not_found: no element 1"},
        {{{"toElementIndex", 1}, {"allowUncached", true}, {"toAllowUncached", false}},
            "stale_element_token: element 1 is no longer present in the current window" + refresh
                + " [latestSnapshotId=SEEN] [reason=element_missing]"},
        {{{"toElementIndex", 2}, {"snapshotId", "OTHER"}, {"toExpectedSignature", "axtextfield|heading|axpress"}},
            "stale_element_token: element target belongs to stale or unknown snapshot 'OTHER' (latest is 'SEEN')" + refresh
                + " [latestSnapshotId=SEEN] [providedSnapshotId=OTHER] [reason=snapshot_superseded]"},
        {{{"toElementIndex", 2}, {"snapshotId", "OTHER"}, {"allowUncached", true}, {"toSnapshotId", "SEEN"},
             {"toExpectedSignature", "axtextfield|title|axpress"}},
            "stale_element_token: element 2 signature changed since snapshot 'SEEN'" + refresh
                + " [latestSnapshotId=SEEN] [providedSnapshotId=SEEN] [reason=element_signature_changed]"},
        {{{"elementIndex", 2}, {"toElementIndex", 1}, {"snapshotId", "s00000001"}, {"expectedSignature", "axtextfield|heading|axpress"},
             {"toElementToken", "s00000001:1"}},
            "stale_element_token: element 1 is no longer present in the current window" + refresh
                + " [elementToken=s00000001:1] [providedSnapshotId=s00000001] [reason=element_missing]"},
    };
    for (const auto& [params, expected] : cases)
        EXPECT_EQ(validate(params), expected) << JSONValue(params).toJson().dump();
}

TEST_F(TargetValidationTest, TheNamedSnapshotIsUsedWhenTheCacheStillHoldsIt)
{
    // A later observation of the window takes over the alias keys; naming the first by its id
    // still compares against it.
    auto later = notesWindow("LATER");
    later.elements[1] = record(1, "AXButton", "Open");
    cache_.rememberSnapshot("notes", later.app, later, {}, std::nullopt);
    current_.elements[1] = record(1, "AXButton", "Open");
    EXPECT_EQ(validate({{"elementIndex", 1}}), "valid");
    EXPECT_EQ(validate({{"elementIndex", 1}, {"snapshotId", "SEEN"}}),
        "stale_element_token: element 1 changed since the last snapshot; call observe to obtain fresh tokens [latestSnapshotId=SEEN] "
        "[providedSnapshotId=SEEN] [reason=element_signature_changed]");
    // The end of a drag names its own snapshot, which the one the request refers to supersedes.
    EXPECT_EQ(validate({{"elementIndex", 1}, {"toElementIndex", 1}, {"toSnapshotId", "SEEN"}}),
        "stale_element_token: element target belongs to stale or unknown snapshot 'SEEN' (latest is 'LATER'); call observe to obtain "
        "fresh tokens [latestSnapshotId=LATER] [providedSnapshotId=SEEN] [reason=snapshot_superseded]");
    EXPECT_EQ(validate({{"elementIndex", 1}, {"toElementIndex", 1}, {"toSnapshotId", "SEEN"}, {"toAllowUncached", true}}),
        "stale_element_token: element 1 changed since the last snapshot; call observe to obtain fresh tokens [latestSnapshotId=LATER] "
        "[providedSnapshotId=SEEN] [reason=element_signature_changed]");
}

TEST_F(TargetValidationTest, TrackedSequencesAndEvictedSnapshotsMakeTokensStale)
{
    cache_.recordExternalSequence({}, seen_, 5);
    EXPECT_EQ(validate({{"elementIndex", 2}, {"elementToken", "s00000005:2"}, {"expectedSignature", "axtextfield|heading|axpress"}}),
        "valid");
    EXPECT_EQ(validate({{"elementIndex", 2}, {"elementToken", "s00000004:2"}}),
        "stale_element_token: element target belongs to stale or unknown snapshot 's00000004' (latest is 's00000005'); call observe to "
        "obtain fresh tokens [elementToken=s00000004:2] [latestSnapshotId=s00000005] [providedSnapshotId=s00000004] "
        "[reason=snapshot_superseded]");
    // The sequence is tracked per namespace.
    EXPECT_EQ(validate({{"elementIndex", 2}, {"elementToken", "s00000004:2"}, {"expectedSignature", "sig"}, {"session", "A"}}),
        "stale_element_token: element 2 signature changed since snapshot 's00000004'; call observe to obtain fresh tokens "
        "[elementToken=s00000004:2] [providedSnapshotId=s00000004] [reason=element_signature_changed]");

    for (int count = 0; count < 32; ++count) {
        auto other = notesWindow("OTHER" + std::to_string(count));
        other.windowId = 100 + count;
        cache_.rememberSnapshot("notes", other.app, other, {}, std::nullopt);
    }
    ASSERT_TRUE(cache_.isExpiredSnapshotId("SEEN"));
    EXPECT_EQ(validate({{"elementIndex", 2}, {"snapshotId", "SEEN"}}),
        "stale_element_token: snapshot 'SEEN' has expired; call observe to obtain fresh tokens [latestSnapshotId=s00000005] "
        "[providedSnapshotId=SEEN] [reason=snapshot_expired_or_unknown]");
    EXPECT_EQ(validate({{"elementIndex", 2}, {"snapshotId", "SEEN"}, {"allowUncached", true},
                  {"expectedSignature", "axtextfield|heading|axpress"}}),
        "valid");
}

TEST_F(TargetValidationTest, PerceptionTargetsNeedPositiveBoundsInsideTheWindow)
{
    auto bounds = [](JSONValue x, JSONValue y, JSONValue w, JSONValue h) {
        return JSONValue(JSONValue::Object{{"x", x}, {"y", y}, {"w", w}, {"h", h}});
    };
    const std::string badBounds = "invalid_argument: perception target requires valid positive window-local bounds";
    const std::vector<std::tuple<JSONParams, bool, std::string>> cases = {
        {{{"targetBounds", bounds(10, 10, 20, 20)}}, true, "valid"},
        {{{"targetBounds", bounds(10, 10, 20, 20)}, {"elementIndex", 1}}, true, "valid"},
        {{{"targetBounds", bounds(10, 10, 20, 20)}}, false,
            "action_not_supported: OCR perception targets are only supported for click, right_click, double_click, and move_cursor actions"},
        {{{"targetBounds", bounds(90, 70, 20, 20)}}, true,
            "stale_element_token: perception target center (100, 80) is outside current window bounds (100x80); call observe to obtain "
            "fresh tokens [latestSnapshotId=SEEN] [reason=element_bounds_out_of_window]"},
        {{{"targetBounds", bounds(10, 10, 0, 20)}}, true, badBounds},
        {{{"targetBounds", bounds(10, 10, "20", 20)}}, true, badBounds},
        {{{"targetBounds", JSONValue(JSONValue::Object{{"x", 10}, {"y", 10}, {"w", 20}})}}, true, badBounds},
        {{{"targetBounds", JSONValue(JSONValue::Array{10, 10, 20, 20})}}, true, badBounds},
        {{{"targetBounds", bounds(10, 10, 20, 20)}, {"snapshotId", "OTHER"}}, true,
            "stale_element_token: perception target belongs to stale or unknown snapshot 'OTHER' (latest is 'SEEN'); call observe to "
            "obtain fresh tokens [latestSnapshotId=SEEN] [providedSnapshotId=OTHER] [reason=snapshot_superseded]"},
        // An element slot for the end of a drag is still checked.
        {{{"targetBounds", bounds(10, 10, 20, 20)}, {"toElementIndex", 1}}, true,
            "stale_element_token: element 1 is no longer present in the current window; call observe to obtain fresh tokens "
            "[latestSnapshotId=SEEN] [reason=element_missing]"},
    };
    for (auto [params, allowed, expected] : cases) {
        params.emplace("targetSource", "perception");
        EXPECT_EQ(validate(params, allowed), expected) << JSONValue(params).toJson().dump();
    }
}

} // namespace
} // namespace orvane
