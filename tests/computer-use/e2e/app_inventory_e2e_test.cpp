// "listApps" on a real headless desktop: applications nobody here wrote are listed with
// their .desktop names and ids, through the built provider and client.

#include "support/child_process.hpp"
#include "support/headless_desktop.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::HeadlessDesktop;

constexpr auto windowBound = 20000ms;
constexpr auto commandBound = 20000ms;

class AppInventoryOnLinuxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        desktop_ = HeadlessDesktop::start({}, error).release();
        if (!desktop_) {
            failure_ = "cannot start the headless desktop: " + error;
            return;
        }
        struct App {
            std::vector<std::string> argv;
            std::string title;
        };
        const App apps[] = {
            {{"gnome-calculator"}, "Calculator"},
            {{"mousepad", "--disable-server"}, "Mousepad"},
            {{"zenity", "--forms", "--title=Sign in", "--add-entry=User", "--add-password=Password"}, "Sign in"},
        };
        for (const auto& app : apps) {
            auto process = desktop_->launch(app.argv, error);
            if (!process) {
                failure_ = "cannot start " + app.argv[0] + ": " + error;
                return;
            }
            processes_.push_back(process.release());
            if (!desktop_->waitForWindow(app.title, windowBound)) {
                failure_ = "no window '" + app.title + "' appeared";
                return;
            }
        }
    }
    static void TearDownTestSuite()
    {
        for (auto it = processes_.rbegin(); it != processes_.rend(); ++it)
            delete *it;
        processes_.clear();
        delete desktop_;
        desktop_ = nullptr;
    }
    void SetUp() override
    {
        // A desktop that cannot start fails the test with the reason; it never passes silently.
        ASSERT_TRUE(failure_.empty()) << failure_;
    }

    static nlohmann::json call(const std::string& method, const std::string& params = "{}")
    {
        const auto result = desktop_->run({ORVANE_CLIENT_PATH, "--provider", ORVANE_PROVIDER_PATH, "call", method, params}, commandBound);
        EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
        return nlohmann::json::parse(result.output, nullptr, false);
    }

    static inline HeadlessDesktop* desktop_ = nullptr;
    static inline std::vector<ChildProcess*> processes_;
    static inline std::string failure_;
};

TEST_F(AppInventoryOnLinuxTest, ListsTheRunningAppsWithDesktopNamesAndIds)
{
    const auto answer = call("listApps");
    ASSERT_TRUE(answer.contains("apps")) << answer.dump();
    std::map<std::string, nlohmann::json> byName;
    for (const auto& app : answer["apps"]) {
        byName[app["name"]] = app;
        EXPECT_TRUE(app["isRunning"].get<bool>());
        EXPECT_TRUE(app["lastUsedAt"].is_null());
        EXPECT_GT(app["pid"].get<int>(), 0);
    }
    ASSERT_TRUE(byName.contains("Calculator")) << answer.dump();
    EXPECT_EQ(byName["Calculator"]["bundleId"], "org.gnome.Calculator");
    ASSERT_TRUE(byName.contains("Mousepad")) << answer.dump();
    EXPECT_EQ(byName["Mousepad"]["bundleId"], "org.xfce.mousepad");
    ASSERT_TRUE(byName.contains("zenity")) << answer.dump();
    EXPECT_TRUE(byName["zenity"]["bundleId"].is_null());
    // The window manager and the desktop's services own no managed window.
    EXPECT_FALSE(byName.contains("openbox"));
}

} // namespace
} // namespace orvane
