// Firefox ESR (Gecko) observed through the built provider on a private headless desktop, from a
// fresh profile kept off the network: twenty observations in a row, the first of them while the
// page has only just loaded, leave the browser running, and none sends Firefox's bridge the call
// that made it abort (Action.GetActions, watched on the accessibility bus); the page shows its
// headings, its paragraphs' text and its links, and nothing that does not show (closed popups,
// the hidden menu bar, the preloaded new-tab page); a link followed through the provider opens
// the next page, whose title the window manager shows and whose paragraph the next observation
// reads.

#include "accessibility_bus_monitor.hpp"
#include "linux/atspi/atspi_accessibility.hpp"
#include "support/desktop_suite.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::CommandResult;

constexpr auto pageBound = 30000ms;
constexpr auto navigationBound = 20000ms;
constexpr int observationsInARow = 20;

const std::string firstPage = std::string(ORVANE_E2E_DATA_DIR) + "/firefox_test_page.html";
const std::string firstTitle = "Orvane Gecko First Page";
const std::string secondTitle = "Orvane Gecko Second Page";
const std::string plainParagraph = "text Plain paragraph text without any link at all.";

// The observations of a shell session, each from its "App=" line on.
std::vector<std::string> observationsIn(const std::string& output)
{
    std::vector<std::string> observations;
    for (auto at = output.find("App="); at != std::string::npos;) {
        const auto next = output.find("\nApp=", at);
        observations.push_back(output.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
        at = next == std::string::npos ? next : next + 1;
    }
    return observations;
}

// The lines of an observation that match `pattern`.
std::vector<std::string> linesMatching(const std::string& observation, const std::regex& pattern)
{
    std::vector<std::string> found;
    std::istringstream lines(observation);
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, pattern))
            found.push_back(line);
    }
    return found;
}

// What does not show: a menu without a name (a closed popup), the preloaded new-tab page, and an
// action named by the bridge's key binding text.
const std::regex hiddenLine(R"(^\t*\d+ menu(, Secondary Actions: [^\n]*)?$|html content New Tab|Secondary Actions: ;)");
// A page object seen before the page's objects arrived.
const std::regex unfinishedLine(R"(^\t*\d+ (heading|link)(, Secondary Actions: [^\n]*)?$|html content \(disabled\))");

class FirefoxE2ETest : public testing::DesktopSuite<FirefoxE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        if (!startDesktop())
            return;
        // The monitor watches the accessibility bus from before the browser starts.
        desktop_->useInThisProcess();
        monitor_ = new testing::AccessibilityBusMonitor();
        if (!monitor_->started()) {
            fail("cannot monitor the accessibility bus");
            return;
        }
        std::string error;
        firefox_ = launchApplication(testing::ApplicationCatalogue::firefox(*desktop_, "file://" + firstPage, firstTitle).named("firefox"),
            error);
        if (!firefox_)
            fail("cannot start Firefox: " + error);
    }

    static void TearDownTestSuite()
    {
        delete monitor_;
        monitor_ = nullptr;
        endDesktop();
    }

    static CommandResult client(const std::vector<std::string>& arguments) { return testing::runClient(*desktop_, arguments); }
    static CommandResult shell(const std::string& input)
    {
        return testing::runClient(*desktop_, {"shell"}, testing::E2EBounds::clientShellBound, input);
    }
    static std::string app() { return "pid:" + std::to_string(firefox_); }

    // Whether the browser this suite started still runs (it is this process's child).
    static bool firefoxRuns()
    {
        int status = 0;
        return waitpid(firefox_, &status, WNOHANG) == 0;
    }

    // Action.GetActions calls sent to the browser so far.
    static std::size_t actionListsSentToFirefox()
    {
        const auto bus = AtspiAccessibility::openAccessibilityBus();
        std::map<std::string, bool> isFirefox;
        std::size_t sent = 0;
        for (const auto& call : monitor_->calls()) {
            if (call.interface != "org.a11y.atspi.Action" || call.member != "GetActions")
                continue;
            auto [known, added] = isFirefox.try_emplace(call.destination, false);
            if (added && bus) {
                OwnedVariant reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus", "GetConnectionUnixProcessID", g_variant_new("(s)", call.destination.c_str()),
                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
                guint32 pid = 0;
                if (reply)
                    g_variant_get(reply.get(), "(u)", &pid);
                // A bus name gone since is the browser's when the browser is gone.
                known->second = !reply || static_cast<pid_t>(pid) == firefox_;
            }
            sent += known->second ? 1 : 0;
        }
        return sent;
    }

    static inline pid_t firefox_ = 0;
    static inline testing::AccessibilityBusMonitor* monitor_ = nullptr;
};

TEST_F(FirefoxE2ETest, TwentyObservationsInARowFromTheFirstShowThePageAndLeaveFirefoxRunning)
{
    // From the moment the window shows: the first observations see the page just loaded.
    std::string input;
    for (int observation = 0; observation < observationsInARow; ++observation)
        input += "get-app-state --app " + app() + " --no-screenshot\n";
    const auto session = shell(input);
    ASSERT_FALSE(session.timedOut) << session.output;
    EXPECT_TRUE(firefoxRuns()) << "Firefox ended during the observations:\n" << session.output << session.errorOutput;
    EXPECT_EQ(kill(firefox_, 0), 0);
    EXPECT_EQ(actionListsSentToFirefox(), 0u);

    const auto observations = observationsIn(session.output);
    ASSERT_EQ(observations.size(), static_cast<std::size_t>(observationsInARow)) << session.output << session.errorOutput;
    for (std::size_t index = 0; index < observations.size(); ++index) {
        EXPECT_EQ(linesMatching(observations[index], hiddenLine), std::vector<std::string>{}) << "observation " << index << ":\n"
                                                                                              << observations[index];
    }
    // By the last observation the page is whole: headings, paragraphs' text and named links.
    const auto& last = observations.back();
    EXPECT_EQ(linesMatching(last, unfinishedLine), std::vector<std::string>{}) << last;
    const std::vector<std::string> page = {"heading Gecko First Page\n", " The first paragraph tells about the second page and bold words.\n",
        "link [the second page](file://", "heading Notes\n", plainParagraph + "\n", "link [Go to the second page](file://"};
    for (const auto& line : page) {
        EXPECT_NE(last.find(line), std::string::npos) << line << " missing from\n" << last;
    }
}

TEST_F(FirefoxE2ETest, AFollowedLinkOpensTheNextPageWhoseParagraphTheNextObservationReads)
{
    // The link's index; a page whose objects have not arrived after the provider's bound shows no link yet.
    std::string observed;
    std::smatch link;
    const bool found = testing::eventually(pageBound, [&] {
        const auto result = client({"get-app-state", "--app", app(), "--no-screenshot"});
        observed = result.output + result.errorOutput;
        return std::regex_search(observed, link, std::regex(R"(\n\t*(\d+) link \[Go to the second page\])"));
    });
    ASSERT_TRUE(found) << observed;

    // One session: the click names an element of the observation before it.
    const auto session
        = shell("get-app-state --app " + app() + " --no-screenshot\nclick --app " + app() + " --element " + link[1].str() + "\n");
    ASSERT_FALSE(session.timedOut);
    EXPECT_NE(session.output.find("delivered via"), std::string::npos) << session.output << session.errorOutput;
    // The window manager shows the new page's title.
    ASSERT_TRUE(desktop_->waitForWindow(secondTitle, navigationBound)) << session.output << session.errorOutput;

    std::string last;
    const bool read = testing::eventually(navigationBound, [&] {
        const auto result = client({"get-app-state", "--app", app(), "--no-screenshot"});
        last = result.output + result.errorOutput;
        return last.find("text The second page was reached by following a link.") != std::string::npos;
    });
    EXPECT_TRUE(read) << last;
    EXPECT_NE(last.find("heading Gecko Second Page"), std::string::npos) << last;
    EXPECT_EQ(linesMatching(last, hiddenLine), std::vector<std::string>{}) << last;
    EXPECT_EQ(linesMatching(last, unfinishedLine), std::vector<std::string>{}) << last;
    EXPECT_TRUE(firefoxRuns());
    EXPECT_EQ(actionListsSentToFirefox(), 0u);
}

} // namespace
} // namespace orvane
