#pragma once
// The common start of an end-to-end suite: one private headless desktop for the whole suite, the
// applications it launches there (each waited for until its window shows), the built provider
// when the suite drives one, the Linux backends in this process when it tests them directly
// (LinuxBackends), and a bounded wait for whatever else the suite needs before its
// first test, such as an application's first accessibility tree. The first thing that fails is
// kept and fails every test of the suite with its reason, so a suite never passes without its
// desktop. The suite owns the backends, the provider and the applications and ends them in that
// order (the applications last launched first) before the desktop.
//
// GoogleTest runs a suite's set-up, tests and tear-down on one thread, so the state needs no lock.
// A suite derives from DesktopSuite<itself>: each suite has a desktop of its own.

#include "support/application_catalogue.hpp"
#include "support/child_process.hpp"
#include "support/e2e_bounds.hpp"
#include "support/eventually.hpp"
#include "support/headless_desktop.hpp"
#include "support/linux_backends.hpp"
#include "support/provider_driver.hpp"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

namespace orvane::testing {

template <typename Suite> class DesktopSuite : public ::testing::Test {
protected:
    // Starts the suite's desktop; false with the reason kept.
    static bool startDesktop(const HeadlessDesktopOptions& options = {})
    {
        std::string error;
        desktop_ = HeadlessDesktop::start(options, error);
        if (!desktop_)
            fail("cannot start the headless desktop: " + error);
        return desktop_ != nullptr;
    }

    // Launches the applications in order, each waited for (within its own bound) until its window
    // shows; stops at the first that fails, with the reason kept.
    static bool launchApplications(const std::vector<DesktopApplication>& applications)
    {
        for (const auto& application : applications) {
            std::string error;
            if (!launchApplication(application, error)) {
                fail(error);
                return false;
            }
        }
        return true;
    }

    // Launches one application and waits (within its bound) until its window shows; its pid, or 0
    // with `error` set. The suite owns it from here on.
    static pid_t launchApplication(const DesktopApplication& application, std::string& error)
    {
        auto process = desktop_->launchApplication(application.argv, application.windowTitle, application.windowBound, error);
        if (!process)
            return 0;
        const pid_t pid = process->pid();
        applications_.push_back({application.name.empty() ? application.windowTitle : application.name, std::move(process)});
        return pid;
    }

    // The pid of a launched application by its name; 0 for a name the suite never launched.
    static pid_t pidOf(const std::string& name)
    {
        for (const auto& launched : applications_) {
            if (launched.name == name)
                return launched.process->pid();
        }
        return 0;
    }

    // Polls `ready` until it holds; false after `bound`, keeping "`what` never showed" and what
    // `ready` last wrote into its argument.
    static bool waitUntilReady(const std::string& what, std::chrono::milliseconds bound,
        const std::function<bool(std::string& lastSeen)>& ready)
    {
        std::string lastSeen;
        if (eventually(
                bound, [&] { return ready(lastSeen); }, E2EBounds::readyPollInterval))
            return true;
        fail(what + " never showed within " + std::to_string(bound.count()) + " ms" + (lastSeen.empty() ? "" : ":\n" + lastSeen));
        return false;
    }

    // Starts the built provider on the suite's desktop (see ProviderDriver); false with the reason
    // kept.
    static bool startProvider(const ProviderDriverOptions& options = {})
    {
        std::string error;
        provider_ = ProviderDriver::start(*desktop_, error, options);
        if (!provider_)
            fail(error);
        return provider_ != nullptr;
    }

    // Opens the Linux backends in this process on the suite's desktop; false with the reason kept.
    static bool openBackends(const LinuxBackendsOptions& options = {})
    {
        std::string error;
        backends_ = LinuxBackends::open(*desktop_, options, error);
        if (!backends_)
            fail(error);
        return backends_ != nullptr;
    }

    // One request to the suite's provider.
    static ProviderAnswer providerCall(const std::string& method, const nlohmann::json& params = nlohmann::json::object())
    {
        if (!provider_)
            return {nullptr, "session: the suite started no provider"};
        return provider_->call(method, params);
    }

    // Applications the provider launches leave their parent at once: this process adopts them (as
    // their subreaper) and the suite reaps whatever they leave when it ends.
    static void adoptOrphans()
    {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        adoptsOrphans_ = true;
    }

    // Keeps the first reason the suite cannot run.
    static void fail(const std::string& reason)
    {
        if (failure_.empty())
            failure_ = reason;
    }

    // Ends the backends, the provider, the applications, last launched first, then the desktop. A
    // suite that owns more ends that first and then calls this.
    static void endDesktop()
    {
        backends_.reset();
        provider_.reset();
        while (!applications_.empty())
            applications_.pop_back();
        desktop_.reset();
        if (adoptsOrphans_) {
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
        }
        failure_.clear();
    }

    static void TearDownTestSuite() { endDesktop(); }

    void SetUp() override
    {
        ASSERT_TRUE(failure_.empty()) << failure_;
        ASSERT_TRUE(desktop_) << "the suite started no desktop";
    }

    static inline std::unique_ptr<HeadlessDesktop> desktop_;
    static inline std::unique_ptr<ProviderDriver> provider_;
    static inline std::unique_ptr<LinuxBackends> backends_;
    static inline std::string failure_;
    static inline bool adoptsOrphans_ = false;

private:
    struct LaunchedApplication {
        std::string name;
        std::unique_ptr<ChildProcess> process;
    };
    static inline std::vector<LaunchedApplication> applications_;
};

} // namespace orvane::testing
