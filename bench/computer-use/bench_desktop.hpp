#pragma once
// For the whole-program benchmarks: a private headless desktop (this process pointed at it), the
// applications a benchmark measures, each waited for until its window shows, and the provider
// started on it the way a host starts it. Each step says on standard error what failed. Owns
// every process it started and ends them in reverse: the provider, the applications last
// launched first, then the desktop.

#include "client/provider_session.hpp"
#include "support/application_catalogue.hpp"
#include "support/headless_desktop.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane {

class BenchDesktop {
public:
    // Absent after saying why.
    [[nodiscard]] static std::unique_ptr<BenchDesktop> start();
    ~BenchDesktop();
    BenchDesktop(const BenchDesktop&) = delete;
    BenchDesktop& operator=(const BenchDesktop&) = delete;

    // Launches an application (see testing::ApplicationCatalogue) and waits within its bound until
    // its window shows; its pid, or 0 after saying why.
    pid_t launchApplication(const testing::DesktopApplication& application);
    // Chromium showing a page of this repository.
    pid_t launchChromium(const std::string& pagePath, const std::string& windowTitle);
    // The built provider in agent mode, with this bound on each answer; null after saying why.
    client::ProviderSession* startProvider(std::chrono::milliseconds answerBound);
    const testing::HeadlessDesktop& desktop() const { return *desktop_; }

private:
    BenchDesktop() = default;

    std::unique_ptr<testing::HeadlessDesktop> desktop_;
    std::vector<std::unique_ptr<testing::ChildProcess>> applications_;
    std::unique_ptr<client::ProviderSession> provider_;
};

} // namespace orvane
