#include "animated_page.hpp"

#include <fstream>

namespace orvane::simhelper::bench {

namespace {

constexpr auto windowBound = std::chrono::seconds(30);

constexpr const char* page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Orvane animation</title><style>
html,body{margin:0;height:100%;overflow:hidden}
body{background:linear-gradient(120deg,#1e3c72,#2a5298,#c33764,#1d2671);background-size:400% 400%;
  animation:shift 6s ease infinite}
.box{position:absolute;width:22vmin;height:22vmin;border-radius:3vmin;animation:travel 3s ease-in-out infinite alternate,
  spin 2s linear infinite}
.box:nth-child(1){top:8%;left:5%;background:#f5b041}
.box:nth-child(2){top:38%;left:30%;background:#58d68d;animation-duration:2.3s,1.5s}
.box:nth-child(3){top:65%;left:12%;background:#5dade2;animation-duration:3.7s,2.8s}
.box:nth-child(4){top:15%;left:60%;background:#ec7063;animation-duration:2.9s,1.1s}
.text{position:absolute;bottom:5%;left:5%;font:bold 6vmin sans-serif;color:#fff;animation:pulse 1s ease infinite alternate}
@keyframes shift{0%{background-position:0% 50%}50%{background-position:100% 50%}100%{background-position:0% 50%}}
@keyframes travel{from{transform:translateX(0)}to{transform:translateX(40vw)}}
@keyframes spin{from{rotate:0deg}to{rotate:360deg}}
@keyframes pulse{from{opacity:.3;letter-spacing:0}to{opacity:1;letter-spacing:1vmin}}
</style></head><body>
<div class="box"></div><div class="box"></div><div class="box"></div><div class="box"></div>
<div class="text">Orvane animation</div>
</body></html>
)";

} // namespace

std::unique_ptr<AnimatedDevice> startAnimatedDevice(int width, int height, std::string& error)
{
    testing::HeadlessDesktopOptions options;
    options.width = width;
    options.height = height;
    options.accessibility = false;
    auto device = std::make_unique<AnimatedDevice>();
    device->desktop = testing::HeadlessDesktop::start(options, error);
    if (!device->desktop)
        return nullptr;
    const std::string path = device->desktop->folder() + "/animation.html";
    std::ofstream(path) << page;
    auto command = device->desktop->chromiumCommand("file://" + path);
    // Kiosk mode: the page fills the display, as an app fills a phone's screen.
    command.insert(command.end() - 1,
        {"--window-position=0,0", "--window-size=" + std::to_string(width) + "," + std::to_string(height), "--kiosk",
            "--disable-renderer-backgrounding"});
    device->browser = device->desktop->launch(command, error);
    if (!device->browser)
        return nullptr;
    if (!device->desktop->waitForWindow("Orvane animation", windowBound)) {
        error = "the animated page did not show";
        return nullptr;
    }
    return device;
}

} // namespace orvane::simhelper::bench
