// The pre-action state of a window on the scripted desktop: which cached snapshot a request
// refers to, the fresh observation an action starts from, and the check of the elements the
// request names against what the client saw.

#include "provider/provider.hpp"
#include "scripted_desktop_fixture.hpp"

namespace orvane {
namespace {

using N = ScriptedNode;

constexpr std::int32_t notesPid = 412;

class CurrentSnapshotTest : public testing::ScriptedDesktopTest {
protected:
    CurrentSnapshotTest()
    {
        windows_.setDisplays({{Rect{{0, 0}, {1440, 900}}, 1, true}});
        workspace_.add({.pid = notesPid, .localizedName = "Notes", .bundleIdentifier = "com.example.notes", .isActive = true});
        windows_.add(ScriptedWindowServer::window(7, notesPid, Rect{{100, 100}, {400, 300}}, "Groceries"));
        const auto app = accessibility_.addApplication(notesPid, "Notes",
            {
                N("AXWindow")
                    .key("doc")
                    .title("Groceries")
                    .attribute("AXWindowNumber", std::int64_t{7})
                    .frame(100, 100, 400, 300)
                    .children({
                        N("AXButton").key("share").title("Share").actions({"AXPress"}).frame(110, 110, 60, 20),
                        N("AXTextArea").key("text").value(std::string("milk, eggs")).frame(110, 140, 300, 200),
                    }),
            });
        accessibility_.setAttribute(app, "AXFocusedWindow", accessibility_.element("doc"));
    }

    std::string observeAs(const std::string& snapshotId)
    {
        return provider_.handle("getAppState", {{"app", "Notes"}, {"snapshotId", snapshotId}, {"noScreenshot", true}})["snapshot"]["id"];
    }

    std::optional<std::string> cachedId(JSONParams params)
    {
        auto snapshot = provider_.cachedSnapshot(params);
        return snapshot ? std::optional(snapshot->id) : std::nullopt;
    }

    Provider provider_{ProviderEnvironment{.platform = "linux",
        .workspace = &workspace_,
        .accessibility = &accessibility_,
        .selfPid = selfPid,
        .displayServer = "x11",
        .desktop = services()}};
};

TEST_F(CurrentSnapshotTest, CachedSnapshotFindsTheSnapshotByIdOrByAppAndWindow)
{
    const auto seen = observeAs("s00000001");
    EXPECT_EQ(cachedId({{"app", "NOTES"}}), seen);
    EXPECT_EQ(cachedId({{"app", "com.example.notes"}, {"windowId", 7}}), seen);
    EXPECT_EQ(cachedId({{"app", "Notes"}, {"windowId", 8}}), std::nullopt);
    EXPECT_EQ(cachedId({{"app", "Notes"}, {"session", "A"}}), std::nullopt);
    // An id that the cache holds wins over everything else, even a bad window selector.
    EXPECT_EQ(cachedId({{"snapshotId", seen}, {"app", "Other"}, {"windowId", -1}}), seen);
    EXPECT_EQ(cachedId({{"snapshotId", "unknown"}, {"app", "notes"}}), seen);
    // Selector errors count only when the app is named, and the index only without an id.
    EXPECT_EQ(cachedId({{"windowId", -1}}), std::nullopt);
    EXPECT_EQ(cachedId({{"app", "Notes"}, {"windowId", 7}, {"windowIndex", -1}}), seen);
    EXPECT_EQ(errorOf([&] {
        provider_.cachedSnapshot({{"app", "Notes"}, {"windowId", -1}});
    }),
        "invalid_argument: windowId is out of range");
    EXPECT_EQ(errorOf([&] {
        provider_.cachedSnapshot({{"app", "Notes"}, {"windowIndex", "first"}});
    }),
        "invalid_argument: windowIndex is out of range");
}

TEST_F(CurrentSnapshotTest, CurrentSnapshotIsAPlainObservationRememberedAsTheNewest)
{
    const auto seen = observeAs("s00000001");
    const int checks = permissions_.screenCaptureChecks;
    const auto current = provider_.currentSnapshot({{"app", "Notes"}, {"snapshotId", "s00000009"}, {"includeScreenshot", true},
                                                       {"includePerception", true}, {"restoreWindow", true}, {"activate", true}},
        false);
    EXPECT_NE(current.id, seen);
    EXPECT_FALSE(current.screenshot);
    EXPECT_EQ(permissions_.screenCaptureChecks, checks);
    EXPECT_TRUE(windows_.activationLog().empty());
    EXPECT_EQ(cachedId({{"app", "Notes"}}), current.id);
    // The client's sequence is recorded only by its own observations.
    EXPECT_EQ(provider_.snapshotCache().latestExternalSeqByWindow().begin()->second.sequence, 1u);
}

TEST_F(CurrentSnapshotTest, NamedElementsAreCheckedAgainstWhatTheClientSaw)
{
    observeAs("s00000001");
    EXPECT_EQ(provider_.currentSnapshot({{"app", "Notes"}, {"elementIndex", 1}, {"elementToken", "s00000001:1"}}, false).elements.size(), 3u);

    accessibility_.setAttribute(accessibility_.element("share"), "AXTitle", std::string("Send"));
    try {
        provider_.currentSnapshot({{"app", "Notes"}, {"elementIndex", 1}, {"elementToken", "s00000001:1"}}, false);
        ADD_FAILURE() << "the renamed button was accepted";
    } catch (const ProviderError& error) {
        EXPECT_EQ(error.code(), "stale_element_token");
        EXPECT_EQ(error.message(), "element 1 changed since the last snapshot; call observe to obtain fresh tokens");
        EXPECT_EQ(error.details(),
            (ProviderError::Details{{"reason", "element_signature_changed"}, {"providedSnapshotId", "s00000001"},
                {"latestSnapshotId", "s00000001"}, {"elementToken", "s00000001:1"}}));
    }
    // The failed action's observation stays the newest, so the next one compares with it.
    EXPECT_NO_THROW(provider_.currentSnapshot({{"app", "Notes"}, {"elementIndex", 1}}, false));

    observeAs("s00000002");
    EXPECT_EQ(errorOf([&] {
        provider_.currentSnapshot({{"app", "Notes"}, {"elementIndex", 1}, {"elementToken", "s00000001:1"}}, false);
    }),
        "stale_element_token: element target belongs to stale or unknown snapshot 's00000001' (latest is 's00000002'); call observe "
        "to obtain fresh tokens");
    EXPECT_EQ(errorOf([&] {
        provider_.currentSnapshot({{"app", "Notes"}, {"targetSource", "perception"},
                                      {"targetBounds", JSONValue::Object{{"x", 10}, {"y", 10}, {"w", 20}, {"h", 20}}}},
            false);
    }),
        "action_not_supported: OCR perception targets are only supported for click, right_click, double_click, and move_cursor actions");
    EXPECT_NO_THROW(provider_.currentSnapshot({{"app", "Notes"}, {"targetSource", "perception"}, {"snapshotId", "s00000002"},
                                                  {"targetBounds", JSONValue::Object{{"x", 380}, {"y", 280}, {"w", 20}, {"h", 20}}}},
        true));
}

TEST_F(CurrentSnapshotTest, ElementNamesTheApplicationWhenTheIndexIsMissing)
{
    const auto snapshot = provider_.currentSnapshot({{"app", "notes"}}, false);
    EXPECT_EQ(Provider::element(snapshot, 1)->name, "Share");
    EXPECT_EQ(errorOf([&] { Provider::element(snapshot, 3); }),
        "element_not_found: element 3 is not in the current cached snapshot for Notes; run get-app-state again and use a fresh element "
        "index");
}

} // namespace
} // namespace orvane
