// The pasteboard between a host display and a device display, each a private headless desktop.
#include <gtest/gtest.h>

#include <thread>

#include "helper_process.hpp"
#include "linux/x_clipboard.hpp"
#include "support/headless_desktop.hpp"

namespace orvane::simhelper {
namespace {

using namespace std::chrono_literals;

class PasteboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        testing::HeadlessDesktopOptions hostOptions;
        hostOptions.windowManager = false;
        hostOptions.accessibility = false;
        host = testing::HeadlessDesktop::start(hostOptions, error);
        ASSERT_NE(host, nullptr) << error;
        testing::HeadlessDesktopOptions deviceOptions;
        deviceOptions.width = 390;
        deviceOptions.height = 844;
        device = testing::HeadlessDesktop::start(deviceOptions, error);
        ASSERT_NE(device, nullptr) << error;
        helper = HelperProcess::start(host->environment(), error);
        ASSERT_NE(helper, nullptr) << error;
        auto attached = helper->ask(R"({"cmd":"attach","udid":")" + device->display() + "\"}");
        ASSERT_EQ(attached["message"], "attached") << attached.dump();
    }

    void TearDown() override
    {
        if (helper) {
            helper->closeInput();
            EXPECT_EQ(helper->exitCode(5s), 0);
        }
    }

    // Waits until the CLIPBOARD of `clipboard` holds `expected`.
    static bool waitForText(XClipboard& clipboard, const std::string& expected)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (clipboard.readText() == expected)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::unique_ptr<testing::HeadlessDesktop> host;
    std::unique_ptr<testing::HeadlessDesktop> device;
    std::unique_ptr<HelperProcess> helper;
};

TEST_F(PasteboardTest, SetPasteboardThenPasteIntoADeviceApp)
{
    std::string error;
    auto dialog = startEntryDialog(*device, "Orvane paste", error);
    ASSERT_NE(dialog, nullptr) << error;
    EXPECT_EQ(helper->ask(R"({"cmd":"set_pasteboard","text":"pasted \u00e9t\u00e9","id":2})")["message"], "pasteboard_updated");
    EXPECT_EQ(helper->ask(R"({"cmd":"key","key":"v","modifiers":["cmd"]})")["message"], "key_dispatched");
    EXPECT_EQ(helper->ask(R"({"cmd":"key","key":"Enter"})")["message"], "key_dispatched");
    auto output = dialog->readOutputLine(10s);
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, "pasted \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(dialog->wait(5s).value_or(-1), 0);
}

TEST_F(PasteboardTest, SyncCarriesCopiesBothWays)
{
    auto hostClipboard = XClipboard::open(host->display());
    auto deviceClipboard = XClipboard::open(device->display());
    ASSERT_TRUE(hostClipboard && deviceClipboard);
    ASSERT_FALSE(hostClipboard->setText("before the sync"));

    EXPECT_EQ(helper->ask(R"({"cmd":"set_pasteboard_sync","enabled":true,"id":1})")["message"], "pasteboard_sync_enabled");
    EXPECT_TRUE(waitForText(*deviceClipboard, "before the sync")) << "the device starts with the host's text";

    ASSERT_FALSE(hostClipboard->setText("copied on the host"));
    EXPECT_TRUE(waitForText(*deviceClipboard, "copied on the host"));

    ASSERT_FALSE(deviceClipboard->setText("copied on the device"));
    EXPECT_TRUE(waitForText(*hostClipboard, "copied on the device"));

    EXPECT_EQ(helper->ask(R"({"cmd":"set_pasteboard_sync","enabled":false})")["message"], "pasteboard_sync_disabled");
    ASSERT_FALSE(hostClipboard->setText("after the sync"));
    std::this_thread::sleep_for(1s);
    EXPECT_NE(deviceClipboard->readText(), "after the sync");
}

} // namespace
} // namespace orvane::simhelper
