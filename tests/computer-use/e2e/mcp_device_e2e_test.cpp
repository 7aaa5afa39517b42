// The device tools of `computer-use mcp` end to end: JSON-RPC over the server's standard input
// and output, the device helper it starts on the first device tool call, and this suite's own
// headless display as the device. A zenity entry dialog on it gets text typed through
// device_type, shows it and its OK button in device_accessibility_tree, and prints the text
// when device_tap presses OK (read from the dialog's own output); device_screenshot answers
// with a JPEG within its max_dim; a key the helper refuses is an error result with its message.
// Closing standard input ends the server and its helper.

#include "core/support/base64.hpp"
#include "support/desktop_suite.hpp"

#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <thread>
#include <turbojpeg.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// An answer of the MCP server is the device helper's answer passed on.
constexpr auto answerBound = testing::E2EBounds::providerAnswerBound;
using testing::E2EBounds::treeBound;
constexpr auto treePollInterval = 300ms;
constexpr auto dialogBound = testing::E2EBounds::windowBound;
constexpr auto exitBound = testing::E2EBounds::processEndBound;
constexpr int deviceWidth = 600;
constexpr int deviceHeight = 800;
constexpr const char* dialogTitle = "Orvane MCP device";
constexpr const char* typed = "from mcp";

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc)
        return children;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": the name may hold spaces, so read after its ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != "Z")
            children.push_back(pid);
    }
    closedir(proc);
    return children;
}

class McpDeviceE2ETest : public testing::DesktopSuite<McpDeviceE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        adoptOrphans();
        testing::HeadlessDesktopOptions options;
        options.width = deviceWidth;
        options.height = deviceHeight;
        startDesktop(options);
    }

    void SetUp() override
    {
        ASSERT_TRUE(desktop_) << failure_;
        testing::ChildOptions options;
        options.environment = desktop_->environment();
        options.pipeInput = true;
        options.pipeOutput = true;
        std::string error;
        server_ = testing::ChildProcess::spawn({testing::builtClientPath(), "mcp"}, options, error);
        ASSERT_TRUE(server_) << error;
    }

    // The answer to one request; notifications before it are skipped.
    json exchange(const json& request)
    {
        if (!server_->writeInput(request.dump() + "\n"))
            return json();
        for (;;) {
            const auto line = server_->readOutputLine(answerBound);
            if (!line)
                return json();
            auto message = json::parse(*line, nullptr, false);
            if (message.is_discarded() || !message.contains("method"))
                return message;
        }
    }

    json call(const std::string& tool, const json& arguments)
    {
        const auto answer = exchange({{"jsonrpc", "2.0"}, {"id", ++nextId_}, {"method", "tools/call"},
            {"params", {{"name", tool}, {"arguments", arguments}}}});
        return answer.value("result", json());
    }

    std::unique_ptr<testing::ChildProcess> server_;
    int nextId_ = 0;
};

TEST_F(McpDeviceE2ETest, TypesReadsTheTreeCapturesAndTapsADialogOnTheDevice)
{
    testing::ChildOptions dialogOptions;
    dialogOptions.environment = desktop_->environment();
    dialogOptions.pipeOutput = true;
    std::string error;
    auto dialog = testing::ChildProcess::spawn({"zenity", "--entry", std::string("--title=") + dialogTitle}, dialogOptions, error);
    ASSERT_TRUE(dialog) << error;
    ASSERT_TRUE(desktop_->waitForWindow(dialogTitle, dialogBound)) << "the dialog did not show";

    const auto initialized = exchange({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"},
        {"params",
            {{"protocolVersion", "2025-06-18"}, {"capabilities", json::object()}, {"clientInfo", {{"name", "e2e"}, {"version", "1"}}}}}});
    ASSERT_TRUE(initialized.contains("result")) << initialized.dump();
    // Nothing is started before a tool needs it.
    EXPECT_TRUE(childrenOf(server_->pid()).empty());

    const auto attached = call("device_attach", {{"udid", desktop_->display()}});
    ASSERT_EQ(attached.value("isError", true), false) << attached.dump();
    EXPECT_EQ(attached["structuredContent"]["udid"], desktop_->display());
    EXPECT_EQ(attached["structuredContent"]["width"], deviceWidth);
    EXPECT_EQ(attached["structuredContent"]["height"], deviceHeight);
    const auto helpers = childrenOf(server_->pid());
    ASSERT_EQ(helpers.size(), 1u) << "the device helper is the server's only child";

    const auto keyed = call("device_type", {{"text", typed}});
    EXPECT_EQ(keyed.value("isError", true), false) << keyed.dump();

    // The tree shows the typed text and the OK button (AT-SPI shows the text a moment later).
    json ok;
    bool sawText = false;
    std::string treeText;
    const auto deadline = std::chrono::steady_clock::now() + treeBound;
    while (std::chrono::steady_clock::now() < deadline && !(ok.is_object() && sawText)) {
        const auto tree = call("device_accessibility_tree", json::object());
        ASSERT_EQ(tree.value("isError", true), false) << tree.dump().substr(0, 400);
        treeText = tree["content"][0].value("text", "");
        for (const auto& node : tree["structuredContent"]["nodes"]) {
            if (node["role"] == "push button" && node["name"] == "OK")
                ok = node;
            if (node["name"] == typed)
                sawText = true;
        }
        if (!(ok.is_object() && sawText))
            std::this_thread::sleep_for(treePollInterval);
    }
    ASSERT_TRUE(ok.is_object()) << treeText;
    EXPECT_TRUE(sawText) << treeText;
    EXPECT_NE(treeText.find("push button \"OK\" ("), std::string::npos) << treeText;

    const auto screenshot = call("device_screenshot", {{"max_dim", 300}});
    ASSERT_EQ(screenshot.value("isError", true), false) << screenshot.dump().substr(0, 400);
    ASSERT_EQ(screenshot["content"].size(), 2u);
    EXPECT_EQ(screenshot["content"][1]["mimeType"], "image/jpeg");
    // The screen's size as data, the image within max_dim.
    EXPECT_EQ(screenshot["structuredContent"], (json{{"width", deviceWidth}, {"height", deviceHeight}}));
    const auto jpeg = Base64::decode(screenshot["content"][1].value("data", ""));
    ASSERT_TRUE(jpeg);
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colours = 0;
    tjhandle decoder = tjInitDecompress();
    EXPECT_EQ(tjDecompressHeader3(decoder, jpeg->data(), jpeg->size(), &width, &height, &subsampling, &colours), 0);
    tjDestroy(decoder);
    EXPECT_EQ(width, 225);
    EXPECT_EQ(height, 300);

    const double x = (ok["x"].get<double>() + ok["width"].get<double>() / 2) / deviceWidth;
    const double y = (ok["y"].get<double>() + ok["height"].get<double>() / 2) / deviceHeight;
    const auto tapped = call("device_tap", {{"x", x}, {"y", y}});
    EXPECT_EQ(tapped.value("isError", true), false) << tapped.dump();
    const auto printed = dialog->readOutputLine(dialogBound);
    ASSERT_TRUE(printed) << "the tap did not press OK";
    EXPECT_EQ(*printed, typed);

    // A refusal of the helper is a tool result carrying its message.
    const auto refused = call("device_type", {{"key", "F13"}});
    EXPECT_EQ(refused.value("isError", false), true) << refused.dump();
    EXPECT_EQ(refused["content"][0].value("text", ""), "Unsupported key for HID keyboard: F13");

    server_->closeInput();
    EXPECT_EQ(server_->wait(exitBound).value_or(-1), 0);
    EXPECT_NE(kill(helpers[0], 0), 0) << "the device helper outlived the server";
}

} // namespace
} // namespace orvane
