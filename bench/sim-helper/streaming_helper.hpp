#pragma once
// The helper as the benchmarks run it: started on a desktop's display, attached, switched to
// binary frames and streaming in one codec.

#include <chrono>
#include <memory>
#include <string>

#include "helper_process.hpp"
#include "support/headless_desktop.hpp"

namespace orvane::simhelper::bench {

// A loaded machine can take seconds to attach; the answer must be read before binary frames.
inline constexpr auto attachBound = std::chrono::seconds(30);
inline constexpr auto shutdownBound = std::chrono::seconds(5);

// Nothing with `error` when the helper does not start or cannot attach.
inline std::unique_ptr<HelperProcess> startStreamingHelper(const testing::HeadlessDesktop& desktop,
                                                           const std::string& codec, int fps, int maxDim,
                                                           std::string& error) {
    auto helper = HelperProcess::start(desktop.environment(), error);
    if (!helper) return nullptr;
    const auto attached = helper->ask(R"({"cmd":"attach","udid":")" + desktop.display() + "\"}", attachBound);
    if (attached.value("ok", false) != true) {
        error = "attach: " + attached.dump();
        return nullptr;
    }
    helper->ask(R"({"cmd":"set_protocol","mode":"binary"})");
    helper->send(R"({"cmd":"start_stream","fps":)" + std::to_string(fps) + R"(,"max_dim":)" + std::to_string(maxDim) +
                 R"(,"codec":")" + codec + "\"}");
    return helper;
}

inline void shutDown(HelperProcess& helper) {
    helper.send(R"({"cmd":"shutdown"})");
    helper.exitCode(shutdownBound);
}

} // namespace orvane::simhelper::bench
