#include "core/snapshot/snapshot_rendering.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

AppDescriptor appNamed(const std::string& name, std::optional<std::string> bundleId)
{
    AppDescriptor app;
    app.name = name;
    app.bundleId = std::move(bundleId);
    app.pid = 412;
    return app;
}

TEST(SnapshotTreeTextTest, HeaderTreeAndFocusLines)
{
    EXPECT_EQ(SnapshotRendering::treeText(appNamed("Notes", "com.example.notes"), "Groceries",
                  {"0 standard window Groceries", "\t1 button (disabled) Share", "\t2 text area, Value: milk, eggs"},
                  std::string("2 text area, Value: milk, eggs")),
        "App=com.example.notes (pid 412)\n"
        "Window: \"Groceries\", App: Notes.\n"
        "\n"
        "0 standard window Groceries\n"
        "\t1 button (disabled) Share\n"
        "\t2 text area, Value: milk, eggs\n"
        "\n"
        "The focused UI element is 2 text area, Value: milk, eggs.");
    EXPECT_EQ(SnapshotRendering::treeText(appNamed("My Notes App", std::nullopt), "", {}, std::nullopt),
        "App=My_Notes_App (pid 412)\nWindow: \"\", App: My Notes App.\n\n\nNo UI element is currently focused.");
}

Snapshot sampleSnapshot()
{
    Snapshot snapshot;
    snapshot.id = "5A0C";
    snapshot.app = appNamed("Notes", std::nullopt);
    snapshot.windowTitle = "Groceries";
    snapshot.windowBounds = {{10.5, -3.5}, {640.49, 480.5}};
    snapshot.windowId = 77;
    snapshot.windowLayer = 0;
    snapshot.screenIndex = 0;
    snapshot.treeText = "text";
    snapshot.focusedElementId = 1;
    ElementRecord button;
    button.index = 0;
    button.role = "button";
    button.name = "Share";
    button.actions = {"press"};
    button.localFrame = Rect{{1, 2}, {30, 20}};
    ElementRecord area;
    area.index = 1;
    area.role = "text area";
    area.value = "milk";
    area.traits = {"settable"};
    ElementRecord region;
    region.index = 2;
    region.role = "ocr_text";
    region.name = "Total";
    region.source = "perception";
    region.confidence = 0.5F;
    for (const auto& record : {button, area, region})
        snapshot.elements[record.index] = std::make_shared<const ElementRecord>(record);
    return snapshot;
}

TEST(RenderSnapshotTest, TheAnswerObject)
{
    auto snapshot = sampleSnapshot();
    snapshot.screenshot = ScreenshotPayload{"QUJD", 1280, 960, 2};
    snapshot.screenshotStatus = ScreenshotStatus::captured();
    snapshot.screenshotEngine = "x11-composite";
    snapshot.perception = VisionPerceptionResult{"ok", "vision", {}, std::nullopt};
    const auto expected = nlohmann::json::parse(R"({
      "snapshot":{"id":"5A0C","app":{"name":"Notes","bundleId":null,"pid":412,"active":true},
        "window":{"id":77,"title":"Groceries","x":11,"y":-4,"width":640,"height":481,"isMinimized":false,
                  "isStaged":false,"isOffscreen":false,"screenIndex":0,"platform":{"layer":0}},
        "coordinateSpace":"window","treeText":"text","elementCount":3,"focusedElementId":1,"focusedIndex":1,
        "truncation":{"truncated":false,"maxNodes":1200,"maxDepth":64,"maxDepthReached":false}},
      "elements":[
        {"index":0,"role":"button","name":"Share","actions":["press"],"source":"ax","x":1.0,"y":2.0,"w":30.0,"h":20.0},
        {"index":1,"role":"text area","name":"","actions":[],"source":"ax","value":"milk","traits":["settable"]},
        {"index":2,"role":"ocr_text","name":"Total","actions":[],"source":"perception","confidence":0.5}],
      "screenshot":{"data":"QUJD","format":"png","width":1280,"height":960,"scale":2.0},
      "screenshotStatus":{"state":"captured","metadata":{"engine":"x11-composite","windowId":77}},
      "perception":{"status":"ok","engine":"vision","regionCount":0}})");
    EXPECT_EQ(SnapshotRendering::renderSnapshot(snapshot, true), expected);
}

TEST(RenderSnapshotTest, ScreenshotStatuses)
{
    auto snapshot = sampleSnapshot();
    snapshot.focusedElementId.reset();
    snapshot.screenIndex.reset();
    auto answer = SnapshotRendering::renderSnapshot(snapshot, false);
    EXPECT_EQ(answer["screenshot"], nullptr);
    EXPECT_EQ(answer["screenshotStatus"], nlohmann::json::parse(R"({"state":"skipped","reason":"no_screenshot_flag"})"));
    EXPECT_FALSE(answer.contains("perception"));
    EXPECT_EQ(answer["snapshot"]["focusedElementId"], nullptr);
    EXPECT_EQ(answer["snapshot"]["focusedIndex"], nullptr);
    EXPECT_EQ(answer["snapshot"]["window"]["screenIndex"], nullptr);

    snapshot.screenshotStatus = ScreenshotStatus::failed("no image");
    answer = SnapshotRendering::renderSnapshot(snapshot, false);
    EXPECT_EQ(answer["screenshotStatus"],
        nlohmann::json::parse(
            R"({"state":"failed","code":"screenshot_failed","message":"no image","metadata":{"engine":"unknown","windowId":77}})"));
}

// A tree read only in part never says it is whole.
TEST(RenderSnapshotTest, ATreeReadInPartIsTruncatedAndSaysHowManyElementsDidNotAnswer)
{
    struct Row {
        bool truncated;
        std::size_t unread;
        const char* truncation;
    };
    const Row rows[] = {
        {false, 0, R"({"truncated":false,"maxNodes":1200,"maxDepth":64,"maxDepthReached":false})"},
        {true, 0, R"({"truncated":true,"maxNodes":1200,"maxDepth":64,"maxDepthReached":false})"},
        {false, 54, R"({"truncated":true,"maxNodes":1200,"maxDepth":64,"maxDepthReached":false,"unreadElements":54})"},
        {true, 1, R"({"truncated":true,"maxNodes":1200,"maxDepth":64,"maxDepthReached":false,"unreadElements":1})"},
    };
    for (const auto& row : rows) {
        auto snapshot = sampleSnapshot();
        snapshot.truncated = row.truncated;
        snapshot.unreadElements = row.unread;
        EXPECT_EQ(SnapshotRendering::renderSnapshot(snapshot, true)["snapshot"]["truncation"], nlohmann::json::parse(row.truncation))
            << row.truncation;
    }
}

} // namespace
} // namespace orvane
