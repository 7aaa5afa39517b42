// The catalogue of everyday applications (tests/support/application_catalogue.hpp), one of each
// kind of accessibility adaptor and one with none, on one private headless desktop: each shows
// its document in its observation and is still running after twenty observations in a row
// through one provider session, with no new critical in its log. An adaptor that cannot take what
// the provider sends dies or complains here.

#include "support/application_catalogue.hpp"
#include "support/desktop_suite.hpp"
#include "support/file_text.hpp"
#include "support/process_state.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::CatalogueApplication;
using testing::CommandResult;

constexpr int observationsInARow = 20;
// Firefox and LibreOffice take a while to show their first document on a loaded machine.
constexpr auto contentBound = 60000ms;
constexpr auto contentPollInterval = 500ms;

class CatalogueE2ETest : public testing::DesktopSuite<CatalogueE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        if (!startDesktop())
            return;
        catalogue_ = testing::applicationCatalogue(*desktop_);
        for (const auto& application : catalogue_) {
            std::string error;
            if (!launchApplication(application.application.named(application.label), error)) {
                fail(application.label + ": " + error);
                return;
            }
            owners_.push_back(desktop_->windowOwnerPid(application.application.windowTitle));
        }
    }
    static void TearDownTestSuite()
    {
        catalogue_.clear();
        owners_.clear();
        endDesktop();
    }

    static CommandResult client(const std::vector<std::string>& arguments) { return testing::runClient(*desktop_, arguments); }
    static CommandResult shell(const std::string& input)
    {
        return testing::runClient(*desktop_, {"shell"}, testing::E2EBounds::clientShellBound, input);
    }


    // The GLib criticals in the log of the application's output.
    static std::size_t criticalsLogged(const CatalogueApplication& application)
    {
        std::ifstream log(desktop_->logFileOf(application.application.argv));
        std::size_t count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find("CRITICAL") != std::string::npos;
        return count;
    }

    // The owner of the window of the catalogue application whose label starts with `label`.
    static std::pair<const CatalogueApplication*, pid_t> application(const std::string& label)
    {
        for (std::size_t position = 0; position < catalogue_.size(); ++position) {
            if (catalogue_[position].label.starts_with(label))
                return {&catalogue_[position], owners_[position]};
        }
        return {nullptr, 0};
    }


    static inline std::vector<CatalogueApplication> catalogue_;
    static inline std::vector<pid_t> owners_;
};

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST_F(CatalogueE2ETest, EveryApplicationShowsItsDocumentAndOutlivesTwentyObservations)
{
    for (std::size_t position = 0; position < catalogue_.size(); ++position) {
        const auto& application = catalogue_[position];
        const pid_t owner = owners_[position];
        SCOPED_TRACE(application.label);
        ASSERT_GT(owner, 0) << "no window owner found for \"" << application.application.windowTitle << "\"";

        const std::string app = "pid:" + std::to_string(owner);
        // The first observations may come before the application has exported its document.
        // Without a tree, what the window shows is read from its pixels.
        const std::vector<std::string> observe{"get-app-state", "--app", app, application.accessible ? "--no-screenshot" : "--perception"};
        CommandResult first;
        const bool shown = testing::eventually(
            contentBound,
            [&] {
            first = client(observe);
            return first.exitCode == 0 && first.output.find(application.content) != std::string::npos;
            },
            contentPollInterval);
        EXPECT_TRUE(shown) << "\"" << application.content << "\" never showed; last answer:\n" << first.output << first.errorOutput;

        const auto criticalsBefore = criticalsLogged(application);
        std::string lines;
        for (int count = 0; count < observationsInARow; ++count)
            lines += "get-app-state --app " + app + " --no-screenshot\n";
        const auto run = shell(lines);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
        EXPECT_EQ(occurrences(run.output, "\nsnapshot "), static_cast<std::size_t>(observationsInARow)) << run.output << run.errorOutput;
        if (application.accessible) {
            EXPECT_EQ(occurrences(run.output, application.content), static_cast<std::size_t>(observationsInARow)) << run.output;
        }
        EXPECT_TRUE(testing::isRunning(owner)) << "the application died under observation";
        // A call its adaptor cannot take shows as a critical in the application's log.
        EXPECT_EQ(criticalsLogged(application), criticalsBefore) << "observing made the application log criticals";
    }
}

// Qt 5: text typed into FeatherPad's editor and its toolbar's Save pressed, through one provider
// session; the file on disk holds the text.
TEST_F(CatalogueE2ETest, FeatherPadSavesTextTypedIntoItThroughItsToolbarButton)
{
    const auto [featherpad, owner] = application("featherpad");
    ASSERT_TRUE(featherpad && owner > 0);
    std::string error;
    const auto provider = testing::ProviderDriver::start(*desktop_, error);
    ASSERT_TRUE(provider) << error;
    const auto call = [&](const std::string& method, nlohmann::json params) -> nlohmann::json {
        params["app"] = "pid:" + std::to_string(owner);
        params["noScreenshot"] = true;
        auto [result, failure] = provider->call(method, params);
        EXPECT_EQ(failure, "") << method;
        return result;
    };
    const auto indexOf = [](const nlohmann::json& state, const std::string& role, const std::string& name) -> std::optional<int> {
        for (const auto& element : state["elements"]) {
            if (element.value("role", "") == role && element.value("name", "").starts_with(name))
                return element["index"].get<int>();
        }
        return std::nullopt;
    };

    const auto before = call("getAppState", {});
    const auto editor = indexOf(before, "text entry area", "");
    ASSERT_TRUE(editor) << before.dump();
    call("click", {{"elementIndex", *editor}});
    call("typeText", {{"text", "Tides at noon. "}});
    // The toolbar's Save turns enabled once the document changed.
    std::optional<int> save;
    ASSERT_TRUE(testing::eventually(
        contentBound,
        [&] {
        const auto state = call("getAppState", {});
        save = state["snapshot"].value("treeText", "").find("button (disabled) Save") == std::string::npos ? indexOf(state, "button", "Save")
                                                                                                           : std::nullopt;
        return save.has_value();
        },
        contentPollInterval));
    call("click", {{"elementIndex", *save}});
    const auto document = desktop_->folder() + "/catalogue-featherpad.txt";
    EXPECT_TRUE(testing::eventually(
        contentBound, [&] { return testing::fileText(document).find("Tides at noon. ") != std::string::npos; }, contentPollInterval))
        << testing::fileText(document);
    EXPECT_NE(testing::fileText(document).find("ferry timetable"), std::string::npos) << "the document's own text was lost";
    EXPECT_TRUE(testing::isRunning(owner));
}

} // namespace
} // namespace orvane
