// The catalogue of everyday applications (tests/support/application_catalogue.hpp), one of each
// kind of accessibility adaptor and one with none, on one private headless desktop: each shows
// its document in its observation and is still running after twenty observations in a row
// through one provider session, with no new critical in its log. An adaptor that cannot take what
// the provider sends dies or complains here.

#include "support/application_catalogue.hpp"
#include "support/desktop_suite.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::CatalogueApplication;
using testing::CommandResult;

constexpr int observationsInARow = 20;
// Firefox and LibreOffice take a while to show their first document on a loaded machine.
constexpr auto contentBound = 60000ms;
constexpr auto commandBound = 30000ms;
constexpr auto shellBound = 120000ms;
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
            if (!launchApplication({application.argv, application.windowTitle, application.label}, defaultWindowBound * 2, error)) {
                fail(application.label + ": " + error);
                return;
            }
            owners_.push_back(testing::windowOwnerPid(*desktop_, application.windowTitle));
        }
    }
    static void TearDownTestSuite()
    {
        catalogue_.clear();
        owners_.clear();
        endDesktop();
    }

    static CommandResult client(std::vector<std::string> arguments, std::chrono::milliseconds bound = commandBound)
    {
        arguments.insert(arguments.begin(), {ORVANE_CLIENT_PATH, "--provider", ORVANE_PROVIDER_PATH});
        return desktop_->run(arguments, bound);
    }
    static CommandResult shell(const std::string& input)
    {
        return testing::runCommand(
            {ORVANE_CLIENT_PATH, "--provider", ORVANE_PROVIDER_PATH, "shell"}, desktop_->environment(), shellBound, input);
    }

    // Running, not a zombie left by a crash.
    static bool isRunning(pid_t pid)
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (pid <= 0 || !std::getline(status, line))
            return false;
        const auto state = line.find(") ");
        return state != std::string::npos && line[state + 2] != 'Z' && line[state + 2] != 'X';
    }

    // The GLib criticals in the log of the application's output.
    static std::size_t criticalsLogged(const CatalogueApplication& application)
    {
        std::ifstream log(desktop_->folder() + "/" + std::filesystem::path(application.argv[0]).filename().string() + ".log");
        std::size_t count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find("CRITICAL") != std::string::npos;
        return count;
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
        ASSERT_GT(owner, 0) << "no window owner found for \"" << application.windowTitle << "\"";

        const std::string app = "pid:" + std::to_string(owner);
        // The first observations may come before the application has exported its document.
        // Without a tree, what the window shows is read from its pixels.
        const std::vector<std::string> observe{"get-app-state", "--app", app, application.accessible ? "--no-screenshot" : "--perception"};
        CommandResult first;
        const bool shown = testing::eventually(contentBound, [&] {
            first = client(observe);
            return first.exitCode == 0 && first.output.find(application.content) != std::string::npos;
        }, contentPollInterval);
        EXPECT_TRUE(shown) << "\"" << application.content << "\" never showed; last answer:\n" << first.output << first.errorOutput;

        const auto criticalsBefore = criticalsLogged(application);
        std::string lines;
        for (int count = 0; count < observationsInARow; ++count)
            lines += "get-app-state --app " + app + " --no-screenshot\n";
        const auto run = shell(lines);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
        EXPECT_EQ(occurrences(run.output, "\nsnapshot "), static_cast<std::size_t>(observationsInARow)) << run.output << run.errorOutput;
        if (application.accessible)
            EXPECT_EQ(occurrences(run.output, application.content), static_cast<std::size_t>(observationsInARow)) << run.output;
        EXPECT_TRUE(isRunning(owner)) << "the application died under observation";
        // A call its adaptor cannot take shows as a critical in the application's log.
        EXPECT_EQ(criticalsLogged(application), criticalsBefore) << "observing made the application log criticals";
    }
}

} // namespace
} // namespace orvane
