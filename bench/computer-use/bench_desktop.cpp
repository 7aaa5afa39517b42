#include "bench_desktop.hpp"

#include <cstdio>

namespace orvane {

std::unique_ptr<BenchDesktop> BenchDesktop::start()
{
    std::unique_ptr<BenchDesktop> bench(new BenchDesktop);
    std::string error;
    bench->desktop_ = testing::HeadlessDesktop::start({}, error);
    if (!bench->desktop_) {
        std::fprintf(stderr, "cannot start the headless desktop: %s\n", error.c_str());
        return nullptr;
    }
    // The provider and the benchmark's own clients run on it.
    bench->desktop_->useInThisProcess();
    return bench;
}

BenchDesktop::~BenchDesktop()
{
    provider_.reset();
    while (!applications_.empty())
        applications_.pop_back();
    desktop_.reset();
}

pid_t BenchDesktop::launchApplication(const testing::DesktopApplication& application)
{
    std::string error;
    auto process = desktop_->launchApplication(application.argv, application.windowTitle, application.windowBound, error);
    if (!process) {
        std::fprintf(stderr, "cannot start %s: %s\n", application.argv.empty() ? "" : application.argv[0].c_str(), error.c_str());
        return 0;
    }
    applications_.push_back(std::move(process));
    return applications_.back()->pid();
}

pid_t BenchDesktop::launchChromium(const std::string& pagePath, const std::string& windowTitle)
{
    return launchApplication(testing::ApplicationCatalogue::chromium(*desktop_, "file://" + pagePath, windowTitle));
}

client::ProviderSession* BenchDesktop::startProvider(std::chrono::milliseconds answerBound)
{
    client::SessionFailure failure;
    provider_ = client::ProviderSession::start({ORVANE_PROVIDER_PATH, testing::E2EBounds::providerStartBound, answerBound}, failure);
    if (!provider_)
        std::fprintf(stderr, "cannot start the provider: %s\n", failure.message.c_str());
    return provider_.get();
}

} // namespace orvane
