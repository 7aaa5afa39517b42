// A dialog and its main window in one GTK 4 process, through one session of the built provider
// on a private headless desktop: gnome-text-editor's Save As dialog observed by its window id
// answers the dialog's own tree (its file name field, not the document), keys for the main window
// are refused while the dialog has the keyboard focus, and keys sent with the dialog's window id
// reach the dialog: the path typed into its name field saves the document there, which is
// checked on disk, with the document's text intact.
//
// Applications the provider launches run in sessions of their own; this test process is their
// subreaper, so it reaps what they leave.

#include "support/desktop_suite.hpp"
#include "support/file_text.hpp"
#include "support/eventually.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;

using testing::E2EBounds::effectBound;
const std::string draftName = "draft.txt";
const std::string seed = "seed line";
const std::string typed = "Dialog safety ";

class DialogWindowE2ETest : public testing::DesktopSuite<DialogWindowE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        adoptOrphans();
        if (!startDesktop())
            return;
        desktop_->useInThisProcess();
        draft_ = testing::ApplicationCatalogue::writeDocument(*desktop_, draftName, seed);
        // Standalone: a text editor already running elsewhere must not take the document.
        if (!launchApplications({testing::ApplicationCatalogue::textEditor(draft_)}))
            return;
        (void)startProvider();
    }

    // One request; the result, or the error as "code: message".
    static testing::ProviderAnswer call(const std::string& method, json params)
    {
        params["app"] = "pid:" + std::to_string(pidOf(draftName));
        params["noScreenshot"] = true;
        return providerCall(method, params);
    }
    // The number of the editor's window whose title holds `title`, from the provider's list.
    static std::optional<std::uint32_t> windowTitled(const std::string& title)
    {
        auto [windows, error] = call("listWindows", {});
        if (!error.empty())
            return std::nullopt;
        for (const auto& window : windows["windows"]) {
            if (window.value("title", "").find(title) != std::string::npos)
                return window["id"].get<std::uint32_t>();
        }
        return std::nullopt;
    }

    static inline std::string draft_;
};

TEST_F(DialogWindowE2ETest, TheSaveAsDialogsWindowIdAnswersItsTreeAndTakesItsKeys)
{
    // The editor loads the file after its window shows: keys typed before it has are put in front
    // of the file's text, and the cursor moves to the start after it.
    auto [loaded, loadError] = call("waitFor",
        {{"condition", "value"}, {"role", "text entry area"}, {"match", "exact"}, {"expectedValue", seed}, {"timeoutMs", 10000}});
    ASSERT_TRUE(loadError.empty()) << loadError;
    // Text typed into the document, with the keyboard (GTK ignores keys sent to its window).
    auto [typedIn, typeError] = call("typeText", {{"text", typed}, {"delivery", "foreground"}});
    ASSERT_TRUE(typeError.empty()) << typeError;
    std::string documentTree;
    ASSERT_TRUE(eventually(effectBound, [&] {
        auto [state, error] = call("getAppState", {});
        documentTree = error.empty() ? testing::treeTextOf(state) : error;
        return documentTree.find(typed + seed) != std::string::npos;
    })) << documentTree;
    const auto mainWindow = windowTitled(draftName);
    ASSERT_TRUE(mainWindow);

    auto [opened, openError] = call("hotkey", {{"key", "ctrl+shift+s"}, {"delivery", "foreground"}});
    ASSERT_TRUE(openError.empty()) << openError;
    std::optional<std::uint32_t> dialog;
    ASSERT_TRUE(eventually(effectBound, [&] { return (dialog = windowTitled("Save As")).has_value(); }));

    // The dialog's window id answers the dialog's tree: its name field, not the document.
    std::string dialogTree;
    ASSERT_TRUE(eventually(effectBound, [&] {
        auto [state, error] = call("getAppState", {{"windowId", *dialog}});
        dialogTree = error.empty() ? testing::treeTextOf(state) : error;
        return error.empty();
    })) << dialogTree;
    EXPECT_NE(dialogTree.find("Window: \"Save As\""), std::string::npos) << dialogTree;
    EXPECT_NE(dialogTree.find("text field (settable) Name"), std::string::npos) << dialogTree;
    EXPECT_EQ(dialogTree.find(seed), std::string::npos) << dialogTree;
    EXPECT_EQ(dialogTree.find(typed), std::string::npos) << dialogTree;

    // Keys for the main window would land behind the dialog: refused, with what to do.
    auto [refused, refusal] = call("hotkey", {{"key", "ctrl+a"}, {"windowId", *mainWindow}, {"delivery", "foreground"}});
    EXPECT_EQ(refusal,
        "window_not_focused: keyboard input requires the target Text Editor window to be focused; another Text Editor window "
            + std::to_string(*dialog)
            + " \"Save As\" (a dialog) has the keyboard focus; run get-app-state with that window's id and send "
              "the keys there, or close it, then retry");

    // Keys with the dialog's window id reach its name field, and Return saves there.
    const auto saved = desktop_->folder() + "/saved-from-dialog.txt";
    for (const auto& [method, params] : std::vector<std::pair<std::string, json>>{{"hotkey", {{"key", "ctrl+a"}}},
             {"typeText", {{"text", saved}}}, {"pressKey", {{"key", "return"}}}}) {
        auto request = params;
        request["windowId"] = *dialog;
        request["delivery"] = "foreground";
        auto [answer, error] = call(method, request);
        ASSERT_TRUE(error.empty()) << method << ": " << error;
        EXPECT_EQ(answer["deliveryPath"], "synthetic") << answer.dump();
    }
    std::string written;
    EXPECT_TRUE(eventually(
        effectBound,
        [&] {
        written = testing::fileText(saved);
        return written.find(typed + seed) != std::string::npos;
        }))
        << "'" << written << "'";
    // The document kept its text, and the file it came from was not touched.
    EXPECT_EQ(written.find(saved), std::string::npos) << written;
    EXPECT_EQ(testing::fileText(draft_), seed);
}

} // namespace
} // namespace orvane
