// LibreOffice Writer (its GTK 3 plugin) through one session of the built provider on a private
// headless desktop: an observation shows the document's paragraphs, the toolbars and the status
// bar, one menu bar and no item of a closed menu, 20 times over with Writer alive afterwards;
// text typed into the document is saved through the Save As dialog (a file name typed, the
// format kept) and is in the file on disk.
//
// Writer runs as soffice.bin, a child of the launcher the suite starts; this test process is
// its subreaper, so it ends and reaps it by its pid.

#include "support/desktop_suite.hpp"
#include "support/file_text.hpp"
#include "support/process_state.hpp"
#include "support/eventually.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;

using testing::E2EBounds::effectBound;
using testing::E2EBounds::windowBound;
constexpr int observationCount = 20;
const std::string documentName = "notes.txt";
const std::string writer = "libreoffice-writer";
const std::vector<std::string> paragraphs
    = {"Alpha paragraph about rivers.", "Beta paragraph about mountains.", "Gamma paragraph about forests."};
const std::string typed = "Delta typed words. ";

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class LibreOfficeWriterE2ETest : public testing::DesktopSuite<LibreOfficeWriterE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        adoptOrphans();
        if (!startDesktop())
            return;
        desktop_->useInThisProcess();
        std::string text;
        for (const auto& paragraph : paragraphs)
            text += paragraph + "\n";
        const auto writerApplication = testing::ApplicationCatalogue::writer(*desktop_,
            testing::ApplicationCatalogue::writeDocument(*desktop_, documentName, text), documentName);
        if (!launchApplications({writerApplication}) || !startProvider())
            return;
        // The window shows before the document's text is in the tree.
        waitUntilReady("Writer's document", writerApplication.treeBound, [](std::string& lastSeen) {
            const auto [state, error] = call("getAppState", json::object());
            lastSeen = error.empty() ? testing::treeTextOf(state) : error;
            if (error.empty())
                writerPid_ = state["snapshot"]["app"].value("pid", 0);
            return lastSeen.find(paragraphs.back()) != std::string::npos;
        });
    }
    static void TearDownTestSuite()
    {
        // The provider first, then Writer itself: the launcher's child, which ending the launcher
        // leaves running.
        provider_.reset();
        if (writerPid_ > 0)
            kill(writerPid_, SIGKILL);
        endDesktop();
    }

    // One request; the result, or the error as "code: message".
    static testing::ProviderAnswer call(const std::string& method, json params)
    {
        params["app"] = writer;
        params["noScreenshot"] = true;
        return providerCall(method, params);
    }
    static std::optional<json> observe()
    {
        auto [state, error] = call("getAppState", json::object());
        return error.empty() ? std::optional(state) : std::nullopt;
    }
    // A key or text in the foreground: Writer ignores keys sent to its window.
    // With a window id, to that window (a dialog that has the keyboard focus).
    static std::string foreground(const std::string& method, const std::string& key, const std::string& value,
        std::optional<std::uint32_t> windowId = std::nullopt)
    {
        json params = {{key, value}, {"delivery", "foreground"}};
        if (windowId)
            params["windowId"] = *windowId;
        auto [answer, error] = call(method, params);
        if (!error.empty())
            return error;
        return answer.value("deliveryPath", "") == "synthetic" ? "" : "delivered via " + answer.value("deliveryPath", "");
    }
    // The number of Writer's window whose title holds `title`, from the provider's list.
    static std::optional<std::uint32_t> windowTitled(const std::string& title)
    {
        auto [windows, error] = call("listWindows", json::object());
        for (const auto& window : error.empty() ? windows["windows"] : json::array()) {
            if (window.value("title", "").find(title) != std::string::npos)
                return window["id"].get<std::uint32_t>();
        }
        return std::nullopt;
    }
    // Whether Writer's process is running (not ended, not a zombie).
    static bool writerRuns() { return testing::isRunning(writerPid_); }

    static inline pid_t writerPid_ = 0;
};

TEST_F(LibreOfficeWriterE2ETest, ObservationsShowTheDocumentToolbarsAndStatusBarAndOneMenuBar)
{
    std::vector<double> milliseconds;
    std::size_t elements = 0;
    for (int observation = 0; observation < observationCount; ++observation) {
        const auto started = std::chrono::steady_clock::now();
        const auto state = observe();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        ASSERT_TRUE(state) << "observation " << observation;
        const auto text = testing::treeTextOf(*state);
        for (const auto& paragraph : paragraphs)
            EXPECT_EQ(occurrences(text, "text entry area (settable) " + paragraph + "\n"), 1u) << paragraph << " in\n" << text;
        EXPECT_NE(text.find(" toolbar Standard\n"), std::string::npos) << text;
        EXPECT_NE(text.find(" toolbar Formatting\n"), std::string::npos) << text;
        // The status bar's fields.
        EXPECT_NE(text.find("Page 1 of 1"), std::string::npos) << text;
        // The GTK menu bar with its closed menus; not LibreOffice's own, empty one beside it.
        EXPECT_EQ(occurrences(text, " menu bar\n"), 1u) << text;
        EXPECT_EQ(occurrences(text, " menu File\n"), 1u) << text;
        EXPECT_EQ(text.find(" menu item "), std::string::npos) << "an item of a closed menu shows:\n" << text;
        EXPECT_FALSE((*state)["snapshot"].value("truncated", false)) << text;
        elements = (*state)["elements"].size();
        if (HasFailure())
            break;
    }
    EXPECT_TRUE(writerRuns()) << "Writer (pid " << writerPid_ << ") ended";
    std::sort(milliseconds.begin(), milliseconds.end());
    RecordProperty("elements", static_cast<int>(elements));
    RecordProperty("medianObservationMilliseconds", static_cast<int>(milliseconds[milliseconds.size() / 2]));
    std::cout << "Writer: " << elements << " elements, median observation " << milliseconds[milliseconds.size() / 2] << " ms\n";
}

TEST_F(LibreOfficeWriterE2ETest, TypedTextIsSavedThroughTheSaveAsDialog)
{
    // The caret starts at the document's beginning.
    ASSERT_EQ(foreground("typeText", "text", typed), "");
    std::string text;
    ASSERT_TRUE(eventually(effectBound, [&] {
        const auto state = observe();
        text = state ? testing::treeTextOf(*state) : "";
        return text.find(typed + paragraphs.front()) != std::string::npos;
    })) << text;

    const auto saved = desktop_->folder() + "/saved.txt";
    ASSERT_EQ(foreground("hotkey", "key", "ctrl+shift+s"), "");
    ASSERT_TRUE(desktop_->waitForWindow("Save", windowBound));
    // The name field has the focus with the old name selected: the path typed replaces it.
    ASSERT_EQ(foreground("typeText", "text", saved), "");
    ASSERT_EQ(foreground("pressKey", "key", "return"), "");
    // Saving as text asks whether to keep that format; the default answer keeps it.
    ASSERT_TRUE(desktop_->waitForWindow("Confirm File Format", windowBound));
    // The question has the keyboard focus: keys for the document's window are refused, so the
    // answer goes to the question's own window.
    const auto question = windowTitled("Confirm File Format");
    ASSERT_TRUE(question);
    ASSERT_EQ(foreground("pressKey", "key", "return", question), "");
    ASSERT_TRUE(eventually(effectBound, [&] { return testing::fileText(saved).find(paragraphs.back()) != std::string::npos; }))
        << "saved.txt holds: " << testing::fileText(saved);
    const auto content = testing::fileText(saved);
    EXPECT_NE(content.find(typed + paragraphs.front()), std::string::npos) << content;
    EXPECT_NE(content.find(paragraphs[1]), std::string::npos) << content;
    EXPECT_TRUE(desktop_->waitForWindow("saved.txt", windowBound)) << "Writer's window does not name the saved file";
    EXPECT_TRUE(writerRuns());
}

} // namespace
} // namespace orvane
