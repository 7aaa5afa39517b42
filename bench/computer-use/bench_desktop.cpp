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

pid_t BenchDesktop::launchApplication(const std::vector<std::string>& argv, const std::string& windowTitle)
{
    std::string error;
    auto application = desktop_->launchApplication(argv, windowTitle, windowBound, error);
    if (!application) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv.empty() ? "" : argv[0].c_str(), error.c_str());
        return 0;
    }
    applications_.push_back(std::move(application));
    return applications_.back()->pid();
}

pid_t BenchDesktop::launchChromium(const std::string& pagePath, const std::string& windowTitle)
{
    return launchApplication(desktop_->chromiumCommand("file://" + pagePath), windowTitle);
}

client::ProviderSession* BenchDesktop::startProvider(std::chrono::milliseconds answerBound)
{
    client::SessionFailure failure;
    provider_ = client::ProviderSession::start({ORVANE_PROVIDER_PATH, providerStartBound, answerBound}, failure);
    if (!provider_)
        std::fprintf(stderr, "cannot start the provider: %s\n", failure.message.c_str());
    return provider_.get();
}

} // namespace orvane
