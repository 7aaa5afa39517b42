#pragma once
// A device display that keeps changing the way a real app does: a private headless desktop
// with Chromium showing a local page full of CSS animations (moving and turning
// boxes over a shifting gradient), filling the display. For the helper's benchmarks.

#include <memory>
#include <string>

#include "support/child_process.hpp"
#include "support/headless_desktop.hpp"

namespace orvane::simhelper::bench {

struct AnimatedDevice {
    std::unique_ptr<testing::HeadlessDesktop> desktop;
    std::unique_ptr<testing::ChildProcess> browser;
};

// Absent with `error` when the desktop or the browser does not come up.
std::unique_ptr<AnimatedDevice> startAnimatedDevice(int width, int height, std::string& error);

} // namespace orvane::simhelper::bench
