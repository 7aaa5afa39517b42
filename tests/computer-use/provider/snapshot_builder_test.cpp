// Observations on the scripted desktop, through the provider's "getAppState" and "observe":
// the tree text, the screenshot and its statuses, recognised text and its records, the errors
// that end a build, and what the snapshot cache keeps.

#include "core/support/base64.hpp"
#include "core/observation/snapshot_builder.hpp"
#include "provider/provider.hpp"
#include "scripted/scripted_text_recognizer.hpp"
#include "scripted_desktop_fixture.hpp"

#include <regex>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using N = ScriptedNode;

constexpr std::int32_t notesPid = 412;
const std::string screenRecordingMessage = "Screen Recording permission is required for Orvane Computer Use; grant permission or "
                                           "pass --no-screenshot to inspect accessibility state only.";
const std::string noImageMessage
    = "window screenshot capture returned no image; retry with --no-screenshot if accessibility state is sufficient.";

class SnapshotBuilderTest : public testing::ScriptedDesktopTest {
protected:
    SnapshotBuilderTest()
    {
        windows_.setDisplays({{Rect{{0, 0}, {1440, 900}}, 1, true}});
        workspace_.add({.pid = notesPid, .localizedName = "Notes", .bundleIdentifier = "com.example.notes", .isActive = true});
        windows_.add(ScriptedWindowServer::window(7, notesPid, Rect{{100, 100}, {400, 300}}, "Groceries"));
    }

    // The window of the example: a disabled button and a focused text area.
    void addNotesTree(bool focusTextArea = true)
    {
        const auto app = accessibility_.addApplication(notesPid, "Notes",
            {
                N("AXWindow")
                    .key("doc")
                    .roleDescription("standard window")
                    .title("Groceries")
                    .attribute("AXWindowNumber", std::int64_t{7})
                    .frame(100, 100, 400, 300)
                    .children({
                        N("AXButton").title("Share").attribute("AXEnabled", false).actions({"AXPress"}).frame(110, 110, 60, 20),
                        N("AXTextArea").key("text").value(std::string("milk, eggs")).frame(110, 140, 300, 200),
                    }),
            });
        accessibility_.setAttribute(app, "AXFocusedWindow", accessibility_.element("doc"));
        if (focusTextArea)
            accessibility_.setAttribute(app, "AXFocusedUIElement", accessibility_.element("text"));
    }

    json getAppState(JSONParams params)
    {
        params.emplace("app", "Notes");
        return provider_.handle("getAppState", params);
    }

    ScriptedTextRecognizer recognizer_;
    VisionPerception::Runner runner_{recognizer_, codec_, clock_};
    Provider provider_{ProviderEnvironment{.platform = "linux",
        .workspace = &workspace_,
        .accessibility = &accessibility_,
        .selfPid = selfPid,
        .displayServer = "x11",
        .desktop = services(),
        .perception = &runner_}};
};

TEST_F(SnapshotBuilderTest, TheAnswerCarriesTheTreeTextTheWindowAndAScreenshotOfTheReportedSize)
{
    addNotesTree();
    const auto answer = getAppState({});
    const auto& snapshot = answer["snapshot"];
    EXPECT_EQ(snapshot["treeText"],
        "App=com.example.notes (pid 412)\n"
        "Window: \"Groceries\", App: Notes.\n"
        "\n"
        "0 standard window Groceries\n"
        "\t1 button (disabled) Share\n"
        "\t2 text area, Value: milk, eggs\n"
        "\n"
        "The focused UI element is 2 text area, Value: milk, eggs.");
    EXPECT_TRUE(std::regex_match(snapshot["id"].get<std::string>(),
        std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
    EXPECT_EQ(snapshot["app"], json::parse(R"({"name": "Notes", "bundleId": "com.example.notes", "pid": 412, "active": true})"));
    EXPECT_EQ(snapshot["window"], json::parse(R"({"id": 7, "title": "Groceries", "x": 100, "y": 100, "width": 400, "height": 300,
        "isMinimized": false, "isStaged": false, "isOffscreen": false, "screenIndex": 0, "platform": {"layer": 0}})"));
    EXPECT_EQ(snapshot["elementCount"], 3);
    EXPECT_EQ(snapshot["focusedElementId"], 2);
    EXPECT_EQ(snapshot["focusedIndex"], 2);
    EXPECT_FALSE(answer.contains("perception"));

    ASSERT_TRUE(answer["screenshot"].is_object());
    EXPECT_EQ(answer["screenshot"]["format"], "png");
    const auto png = codec_.decodePng(*Base64::decode(answer["screenshot"]["data"].get<std::string>()));
    ASSERT_TRUE(png);
    EXPECT_EQ(std::pair(png->width, png->height), std::pair(400, 300));
    EXPECT_EQ(answer["screenshot"]["width"], 400);
    EXPECT_EQ(answer["screenshot"]["scale"], 1.0);
    EXPECT_EQ(answer["screenshotStatus"], json::parse(R"({"state": "captured", "metadata": {"engine": "scripted", "windowId": 7}})"));

    // Every observation is a new snapshot with a new id.
    EXPECT_NE(getAppState({})["snapshot"]["id"], snapshot["id"]);
}

// An application that ends or hangs while its window is read leaves elements that never
// answered: the answer says the tree is not whole instead of passing the rest off as all of it.
TEST_F(SnapshotBuilderTest, ElementsThatNeverAnsweredMakeTheTreeTruncated)
{
    accessibility_.addApplication(notesPid, "Notes",
        {
            N("AXWindow")
                .roleDescription("standard window")
                .title("Groceries")
                .attribute("AXWindowNumber", std::int64_t{7})
                .frame(100, 100, 400, 300)
                .children({
                    N("AXButton").title("Share").frame(110, 110, 60, 20),
                    N("AXGroup").unresponsive(),
                    N("AXGroup").unresponsive(),
                }),
        });
    const auto answer = getAppState({{"noScreenshot", true}});
    EXPECT_EQ(answer["snapshot"]["truncation"],
        json::parse(R"({"truncated": true, "maxNodes": 1200, "maxDepth": 64, "maxDepthReached": false, "unreadElements": 2})"));
    EXPECT_EQ(answer["snapshot"]["elementCount"], 2);
}

// An application that leaves its calls unanswered (stopped, or hung) is named as not
// responding at once: neither the retries of a blocked tree nor the window recovery of the
// lookup wait for it, and it is observed as usual once it answers again.
TEST_F(SnapshotBuilderTest, AnApplicationThatDoesNotRespondIsAnsweredAtOnceWithWhatToDo)
{
    addNotesTree();
    struct Case {
        ApplicationResponse response;
        JSONParams params;
        std::string error;
    };
    const Case cases[] = {
        {ApplicationResponse::stopped, {},
            "app_not_responding: app 'Notes' (pid 412) is stopped and does not respond; continue it (kill -CONT 412), then retry."},
        {ApplicationResponse::unanswered, {{"noScreenshot", true}},
            "app_not_responding: app 'Notes' (pid 412) does not respond: its accessibility requests went unanswered, so it is busy or "
            "hung. Wait until it responds, then retry; an application that stays hung can be ended with kill-app --force."},
    };
    for (const auto& test : cases) {
        accessibility_.setApplicationResponse(notesPid, test.response);
        const auto before = clock_.elapsed();
        EXPECT_EQ(errorOf([&] { getAppState(test.params); }), test.error);
        EXPECT_EQ(clock_.elapsed() - before, 0ms) << test.error;
        EXPECT_TRUE(windows_.activationLog().empty()) << test.error;
    }
    EXPECT_TRUE(provider_.snapshotCache().snapshotsById().empty());

    accessibility_.setApplicationResponse(notesPid, ApplicationResponse::answering);
    EXPECT_EQ(getAppState({{"noScreenshot", true}})["snapshot"]["elementCount"], 3);
}

TEST_F(SnapshotBuilderTest, WithoutAFocusedElementTheLastLineSaysSoAndNamesWithSpacesUseUnderscores)
{
    workspace_.add({.pid = 413, .localizedName = "Text Edit"});
    windows_.add(ScriptedWindowServer::window(8, 413, Rect{{0, 0}, {300, 200}}, "Draft"));
    const auto app = accessibility_.addApplication(413, "Text Edit", {N("AXWindow").key("draft").title("Draft").frame(0, 0, 300, 200)});
    accessibility_.setAttribute(app, "AXFocusedWindow", accessibility_.element("draft"));
    const auto text = provider_.handle("observe", {{"app", "Text Edit"}, {"noScreenshot", true}})["snapshot"]["treeText"].get<std::string>();
    EXPECT_TRUE(text.starts_with("App=Text_Edit (pid 413)\nWindow: \"Draft\", App: Text Edit.\n\n0 "));
    EXPECT_TRUE(text.ends_with("\n\nNo UI element is currently focused."));
    EXPECT_EQ(provider_.handle("observe", {{"app", "Text Edit"}, {"noScreenshot", true}})["snapshot"]["focusedIndex"], nullptr);
}

TEST_F(SnapshotBuilderTest, ScreenshotFlagsDecideWhetherScreenRecordingIsProbed)
{
    addNotesTree();
    struct Case {
        JSONParams params;
        bool screenshot;
        bool probed;
    };
    const std::vector<Case> cases = {
        {{{"noScreenshot", true}}, false, false},
        {{{"includeScreenshot", false}, {"noScreenshot", false}}, false, false},
        {{{"includeScreenshot", true}, {"noScreenshot", true}}, true, true},
        {{{"includeScreenshot", "no"}, {"noScreenshot", true}}, false, false},
        {{{"noScreenshot", true}, {"includePerception", true}}, false, true},
        {{}, true, true},
    };
    for (const auto& [params, screenshot, probed] : cases) {
        const int checksBefore = permissions_.screenCaptureChecks;
        const auto answer = getAppState(params);
        EXPECT_EQ(answer["screenshot"].is_object(), screenshot) << json(params.size());
        EXPECT_EQ(permissions_.screenCaptureChecks > checksBefore, probed);
        if (!screenshot) {
            EXPECT_EQ(answer["screenshotStatus"], json::parse(R"({"state": "skipped", "reason": "no_screenshot_flag"})"));
        }
    }
}

TEST_F(SnapshotBuilderTest, AMissingImageIsReportedAndTheTreeIsStillReturned)
{
    addNotesTree();
    struct Case {
        bool screenRecording;
        ScriptedCaptureBehaviour capture;
        std::string message;
        std::string perceptionStatus;
        std::string perceptionReason;
        std::optional<std::string> engine;
    };
    const std::vector<Case> cases = {
        {false, ScriptedCaptureBehaviour::succeed, screenRecordingMessage, "unavailable", "screen_recording_permission_required", {}},
        {true, ScriptedCaptureBehaviour::fail, noImageMessage, "failed", "window_capture_returned_no_image", {}},
    };
    for (const auto& testCase : cases) {
        permissions_.screenCapture = [granted = testCase.screenRecording] { return granted; };
        capture_.setWindowBehaviour(7, testCase.capture);
        const auto before = clock_.elapsed();
        const auto answer = getAppState({{"includePerception", true}});
        EXPECT_TRUE(answer["snapshot"]["treeText"].get<std::string>().find("\t1 button (disabled) Share") != std::string::npos);
        EXPECT_TRUE(answer["screenshot"].is_null());
        EXPECT_EQ(answer["screenshotStatus"],
            (json{{"state", "failed"}, {"code", "screenshot_failed"}, {"message", testCase.message},
                {"metadata", {{"engine", "unknown"}, {"windowId", 7}}}}));
        EXPECT_EQ(answer["perception"],
            (json{{"status", testCase.perceptionStatus}, {"engine", "vision"}, {"regionCount", 0}, {"reason", testCase.perceptionReason}}));
        EXPECT_EQ(answer["snapshot"]["elementCount"], 3);
        EXPECT_EQ(clock_.elapsed() - before, testCase.screenRecording ? 0ms : 2000ms);
    }
    EXPECT_TRUE(recognizer_.requests().empty());
}

TEST_F(SnapshotBuilderTest, RecognisedTextBecomesRecordsAfterTheAccessibilityRecords)
{
    addNotesTree();
    // Normalised boxes with a bottom-left origin; "Share" lies on the button (window-local
    // 10, 10, 60 × 20) and is dropped.
    recognizer_.script(TextRecognitionLevel::accurate,
        ScriptedRecognition::lines({
            scriptedLine("Total 12", 0.9F, Rect{{0.5, 0.1}, {0.25, 0.05}}),
            scriptedLine("Share", 0.9F, Rect{{0.025, 1 - 30.0 / 300}, {0.15, 20.0 / 300}}),
            scriptedLine("Two\nlines", 0.7F, Rect{{0.5, 0.02}, {0.25, 0.05}}),
        }));
    const auto answer = getAppState({{"includePerception", true}});
    const auto text = answer["snapshot"]["treeText"].get<std::string>();
    EXPECT_TRUE(text.find("\t2 text area, Value: milk, eggs\n3 ocr_text \"Total 12\" {perception}\n"
                          "4 ocr_text \"Two lines\" {perception}\n\n")
        != std::string::npos)
        << text;
    EXPECT_EQ(answer["snapshot"]["elementCount"], 5);
    EXPECT_EQ(answer["perception"], json::parse(R"({"status": "ok", "engine": "vision", "regionCount": 2})"));
    const auto& region = answer["elements"][3];
    EXPECT_EQ(region["index"], 3);
    EXPECT_EQ(region["role"], "ocr_text");
    EXPECT_EQ(region["name"], "Total 12");
    EXPECT_EQ(region["source"], "perception");
    EXPECT_EQ(region["actions"], json::array());
    EXPECT_NEAR(region["x"].get<double>(), 200, 0.01);
    EXPECT_NEAR(region["y"].get<double>(), 255, 0.01);
    EXPECT_EQ(answer["elements"][4]["name"], "Two\nlines");
}

TEST_F(SnapshotBuilderTest, AStagedWindowHasNoRecognitionAndAMatchedTree)
{
    windows_.remove(7);
    auto thumbnail = ScriptedWindowServer::window(7, notesPid, Rect{{20, 200}, {180, 120}}, "Groceries");
    auto overlay = ScriptedWindowServer::window(50, 88, Rect{{16, 204}, {184, 116}}, "Gesture Blocking Overlay");
    overlay.entry.ownerName = "WindowManager";
    windows_.add(overlay).add(thumbnail);
    addNotesTree();
    const auto answer = getAppState({{"includePerception", true}});
    EXPECT_EQ(answer["snapshot"]["window"]["isStaged"], true);
    EXPECT_EQ(answer["perception"],
        json::parse(R"({"status": "unavailable", "engine": "vision", "regionCount": 0, "reason": "window_staged_thumbnail"})"));
    EXPECT_EQ(answer["snapshot"]["elementCount"], 3);
    EXPECT_TRUE(recognizer_.requests().empty());
}

TEST_F(SnapshotBuilderTest, BuildsEndWithTheirErrorsAndCacheNothing)
{
    addNotesTree();
    windows_.add(ScriptedWindowServer::window(9, notesPid, Rect{{600, 100}, {400, 300}}, "Other"));
    EXPECT_EQ(errorOf([&] {
        getAppState({{"windowId", 9}});
    }),
        "window_not_found: could not match accessibility window to requested window; run get-app-state again or retry without a "
        "window selector");
    EXPECT_EQ(errorOf([&] { getAppState({{"windowId", -1}}); }), "invalid_argument: windowId is out of range");
    EXPECT_EQ(errorOf([&] { provider_.handle("getAppState", {}); }).substr(0, 17), "invalid_argument:");

    windows_.remove(7);
    windows_.remove(9);
    EXPECT_EQ(errorOf([&] { getAppState({}); }), "window_not_found: app 'Notes' has no on-screen window");

    permissions_.accessibility = [] { return false; };
    const auto before = clock_.elapsed();
    EXPECT_EQ(errorOf([&] { getAppState({}); }),
        "permission_denied: Accessibility permission is required for Orvane Computer Use. Open Settings > Computer Use, grant "
        "Accessibility to Orvane Computer Use, then retry.");
    EXPECT_EQ(clock_.elapsed() - before, 1500ms);
    EXPECT_TRUE(provider_.snapshotCache().snapshotsById().empty());
    EXPECT_TRUE(provider_.snapshotCache().latestExternalSeqByWindow().empty());
}

// A file dialog of the notes process, in front of its main window and covering most of it (as
// GTK 4 places a file chooser), whose accessibility window registers late: until then only the
// main window, with its own number, is among the application's windows. The dialog's window id
// answers its tree once it registers, and never the main window's meanwhile.
class LateDialogTest : public SnapshotBuilderTest {
protected:
    // Observes the dialog by its window id; the answer, or the error as "code: message".
    std::pair<json, std::string> observeDialog(std::optional<std::chrono::milliseconds> registersAfter)
    {
        windows_.add(ScriptedWindowServer::window(8, notesPid, Rect{{40, 120}, {600, 260}}, "Save As"));
        const auto app = accessibility_.addApplication(notesPid, "Notes",
            {
                N("AXWindow")
                    .key("doc")
                    .roleDescription("standard window")
                    .title("Groceries")
                    .attribute("AXWindowNumber", std::int64_t{7})
                    .frame(100, 100, 400, 300)
                    .children({
                        N("AXTextArea").key("text").value(std::string("milk, eggs")).frame(110, 140, 300, 200),
                    }),
                N("AXWindow")
                    .key("dialog")
                    .title("Save As")
                    .attribute("AXWindowNumber", std::int64_t{8})
                    .frame(40, 120, 600, 260)
                    .children({
                        N("AXTextField").title("Name").value(std::string("report.txt")).frame(50, 130, 300, 24),
                    }),
            });
        // The toolkit still calls the main window the focused one.
        accessibility_.setAttribute(app, "AXFocusedWindow", accessibility_.element("doc"));
        accessibility_.setAttribute(app, "AXWindows", ElementList{accessibility_.element("doc")});
        started_ = clock_.elapsed();
        if (registersAfter) {
            const auto due = started_ + *registersAfter;
            accessibility_.onRead(app, "AXWindows", [this, app, due] {
                if (clock_.elapsed() >= due)
                    accessibility_.setAttribute(app, "AXWindows",
                        ElementList{accessibility_.element("doc"), accessibility_.element("dialog")});
            });
        }
        json answer;
        const auto error = errorOf([&] { answer = getAppState({{"windowId", 8}, {"noScreenshot", true}}); });
        return {answer, error};
    }

    std::chrono::milliseconds waited() const { return clock_.elapsed() - started_; }

    void expectDialogTree(const json& answer)
    {
        const auto tree = answer["snapshot"]["treeText"].get<std::string>();
        EXPECT_NE(tree.find("Window: \"Save As\""), std::string::npos) << tree;
        EXPECT_NE(tree.find("text field Name, Value: report.txt"), std::string::npos) << tree;
        EXPECT_EQ(tree.find("milk, eggs"), std::string::npos) << tree;
        EXPECT_EQ(answer["snapshot"]["window"]["id"], 8);
    }

    std::chrono::milliseconds started_{};
};

TEST_F(LateDialogTest, ARegisteredDialogAnswersAtOnce)
{
    const auto [answer, error] = observeDialog(0ms);
    EXPECT_EQ(error, "no error");
    expectDialogTree(answer);
    EXPECT_EQ(waited(), 0ms);
}

TEST_F(LateDialogTest, ADialogThatRegistersLateIsWaitedFor)
{
    const auto [answer, error] = observeDialog(300ms);
    EXPECT_EQ(error, "no error");
    expectDialogTree(answer);
    EXPECT_GE(waited(), 300ms);
    EXPECT_LT(waited(), 1500ms);
}

TEST_F(LateDialogTest, ADialogThatNeverRegistersIsRefusedAfterTheBoundNotAnsweredWithTheMainWindow)
{
    const auto [answer, error] = observeDialog(std::nullopt);
    EXPECT_EQ(error,
        "window_not_found: could not match accessibility window to requested window; run get-app-state again or retry without a "
        "window selector");
    EXPECT_EQ(waited(), 1500ms);
}

TEST_F(SnapshotBuilderTest, ObservationsAreRememberedWithTheClientsSequence)
{
    addNotesTree();
    const auto first = getAppState({{"snapshotId", "s00000009"}, {"noScreenshot", true}, {"session", "A"}});
    getAppState({{"snapshotId", "s00000005"}, {"noScreenshot", true}, {"session", "A"}});
    const auto third = provider_.handle("observe",
        {{"app", "com.example.notes"}, {"snapshotId", "5B1C0F0E-0000-4000-8000-000000000000"}, {"noScreenshot", true}});
    const auto& cache = provider_.snapshotCache();
    EXPECT_EQ(cache.snapshotsById().size(), 3u);
    EXPECT_TRUE(cache.snapshotsById().count(first["snapshot"]["id"].get<std::string>()));
    ASSERT_EQ(cache.latestExternalSeqByWindow().size(), 1u);
    EXPECT_EQ(cache.latestExternalSeqByWindow().begin()->first, "session:A|pid:412|win:7");
    EXPECT_EQ(cache.latestExternalSeqByWindow().begin()->second.sequence, 9u);
    EXPECT_EQ(cache.snapshotUnderKey("com.example.notes")->id, third["snapshot"]["id"]);
    EXPECT_EQ(cache.snapshotUnderKey("session:a:notes"), nullptr);
}

TEST_F(SnapshotBuilderTest, EvictedObservationsReleaseTheirRecords)
{
    addNotesTree();
    std::weak_ptr<const ElementRecord> firstRecord;
    std::string firstId;
    for (int observation = 0; observation < 40; ++observation) {
        const auto snapshot = provider_.observe({{"app", "Notes"}, {"noScreenshot", true}}, true);
        if (observation == 0) {
            firstRecord = snapshot.elements.at(1);
            firstId = snapshot.id;
        }
    }
    const auto& cache = provider_.snapshotCache();
    EXPECT_EQ(cache.snapshotsById().size(), 32u);
    EXPECT_TRUE(cache.isExpiredSnapshotId(firstId));
    EXPECT_TRUE(firstRecord.expired()) << "an evicted snapshot's records are still held";
}

TEST_F(SnapshotBuilderTest, ChromiumFamilyBrowsersAreAskedToBuildTheirTree)
{
    workspace_.add({.pid = 700, .localizedName = "Google Chrome", .bundleIdentifier = "com.google.Chrome"});
    windows_.add(ScriptedWindowServer::window(70, 700, Rect{{0, 0}, {600, 400}}, "Tab"));
    const auto app = accessibility_.addApplication(700, "Google Chrome", {N("AXWindow").key("tab").title("Tab").frame(0, 0, 600, 400)});
    accessibility_.setAttribute(app, "AXFocusedWindow", accessibility_.element("tab"));
    // The application element refuses both attributes; the observation goes on regardless.
    EXPECT_EQ(provider_.handle("getAppState", {{"app", "Google Chrome"}, {"noScreenshot", true}})["snapshot"]["elementCount"], 1);
    for (const auto* name : {"AXManualAccessibility", "AXEnhancedUserInterface"})
        EXPECT_EQ(accessibility_.calls(app, ScriptedAccessibility::Call::setValue, name), 1) << name;

    addNotesTree();
    getAppState({{"noScreenshot", true}});
    EXPECT_EQ(accessibility_.calls(accessibility_.applicationElement(notesPid), ScriptedAccessibility::Call::setValue,
                  "AXManualAccessibility"),
        0);
}

} // namespace
} // namespace orvane
