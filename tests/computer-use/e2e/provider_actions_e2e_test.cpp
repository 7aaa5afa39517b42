// Keyboard, value and window actions through one session of the built provider on a private
// headless desktop, checked in fresh observations or on the desktop itself: typing and keys in
// mousepad, a word selected and typed over, a paste that leaves the clipboard as it was, a
// zenity scale set and read back, an http URL opened in Chromium from a local server, two
// overlapping windows raised, brought to the front and restored, and an application named like
// a password manager and the provider's own host refused by every action method.
//
// Applications the provider launches run in sessions of their own; this test process is their
// subreaper, so it reaps and kills what they leave.

#include "support/desktop_suite.hpp"
#include "support/eventually.hpp"

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
// The X11 headers last: Xlib's macros break headers included after them.
#include "linux/x11/x11_pasteboard.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;

using testing::E2EBounds::effectBound;
using testing::E2EBounds::windowBound;
constexpr auto serverPollMilliseconds = 100;
const std::string editorTitle = "notes.txt";
const std::string levelTitle = "Level";
const std::string sentence = "The quick brown fox";

// Serves one page on 127.0.0.1 (a free port) to every request until destroyed.
class LocalPageServer {
public:
    explicit LocalPageServer(std::string page) : page_(std::move(page))
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0
            || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalPageServer()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    bool listening() const { return port_ != 0; }

private:
    void serve()
    {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, serverPollMilliseconds) <= 0)
                continue;
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            // The request is read (bounded) and answered with the page whatever it asked.
            char request[4096];
            pollfd readable{connection, POLLIN, 0};
            if (poll(&readable, 1, 1000) > 0)
                (void)read(connection, request, sizeof request);
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                + std::to_string(page_.size()) + "\r\nConnection: close\r\n\r\n" + page_;
            (void)write(connection, answer.data(), answer.size());
            close(connection);
        }
    }

    std::string page_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

class ProviderActionsE2ETest : public testing::DesktopSuite<ProviderActionsE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        adoptOrphans();
        if (!startDesktop())
            return;
        desktop_->useInThisProcess();
        notes_ = testing::ApplicationCatalogue::writeDocument(*desktop_, editorTitle, sentence);
        if (!launchApplications({testing::ApplicationCatalogue::mousepad(notes_),
                {{"zenity", "--scale", "--title=Level", "--value=30"}, levelTitle}}))
            return;
        (void)startProvider();
    }

    // One request; the result, or the error as "code: message".
    static testing::ProviderAnswer call(const std::string& method, json params)
    {
        params["noScreenshot"] = true;
        return providerCall(method, params);
    }
    static std::optional<json> observe(const std::string& app)
    {
        auto [state, error] = call("getAppState", {{"app", app}});
        return error.empty() ? std::optional(state) : std::nullopt;
    }
    static std::optional<json> elementWithRole(const json& state, const std::string& role)
    {
        for (const auto& candidate : state["elements"]) {
            if (candidate.value("role", "") == role)
                return candidate;
        }
        return std::nullopt;
    }
    // The editor's text, observed until it satisfies `check` (bounded); the last text seen.
    static std::string editorTextWhen(const std::function<bool(const std::string&)>& check)
    {
        std::string text;
        eventually(effectBound, [&] {
            const auto state = observe(editorApp());
            text = state ? testing::treeTextOf(*state) : "";
            return check(text);
        });
        return text;
    }
    static std::string editorApp() { return "pid:" + std::to_string(pidOf(editorTitle)); }
    // The editor's text area in a fresh observation, which also makes it the cached snapshot.
    static json editorTextArea()
    {
        const auto state = observe(editorApp());
        if (!state)
            return nullptr;
        return elementWithRole(*state, "text entry area").value_or(json(nullptr));
    }
    // Client windows, bottom to top.
    static std::vector<std::uint64_t> stacking()
    {
        std::vector<std::uint64_t> windows;
        const auto output = desktop_->run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}).output;
        for (auto at = output.find("0x"); at != std::string::npos; at = output.find("0x", at + 2))
            windows.push_back(std::stoull(output.substr(at), nullptr, 16));
        return windows;
    }
    static std::optional<json> firstWindow(const std::string& app)
    {
        auto [windows, error] = call("listWindows", {{"app", app}});
        if (!error.empty() || windows["windows"].empty())
            return std::nullopt;
        return windows["windows"][0];
    }

    static inline std::string notes_;
};

TEST_F(ProviderActionsE2ETest, TypedTextAndKeysReachTheEditor)
{
    const auto area = editorTextArea();
    ASSERT_FALSE(area.is_null());
    // The caret goes to the end of the sentence first.
    auto [selected, selectError]
        = call("selectText", {{"app", editorApp()}, {"elementIndex", area["index"]}, {"text", "fox"}, {"place", "end"}});
    ASSERT_TRUE(selectError.empty()) << selectError;
    EXPECT_EQ(selected["effect"], "confirmed") << selected.dump();

    // The editor's text area takes the text through accessibility.
    auto [typed, typeError] = call("typeText", {{"app", editorApp()}, {"text", " jumps"}});
    ASSERT_TRUE(typeError.empty()) << typeError;
    EXPECT_EQ(typed["deliveryPath"], "accessibility") << typed.dump();
    EXPECT_EQ(typed["action"]["actionName"], "AXReplaceSelection");
    EXPECT_NE(editorTextWhen([](const std::string& text) { return text.find("fox jumps") != std::string::npos; }).find("fox jumps"),
        std::string::npos);

    // GTK ignores keys sent to its window, so keys go in the foreground; a new line, then text.
    auto [pressed, pressError] = call("pressKey", {{"app", editorApp()}, {"key", "return"}, {"delivery", "foreground"}});
    ASSERT_TRUE(pressError.empty()) << pressError;
    EXPECT_EQ(pressed["deliveryPath"], "synthetic") << pressed.dump();
    auto [second, secondError] = call("typeText", {{"app", editorApp()}, {"text", "over it"}, {"delivery", "foreground"}});
    ASSERT_TRUE(secondError.empty()) << secondError;
    EXPECT_EQ(second["deliveryPath"], "synthetic") << second.dump();
    // The tree text shows the line break as a space ("jumpsover" without the key).
    const auto text = editorTextWhen([](const std::string& text) { return text.find("jumps over it") != std::string::npos; });
    EXPECT_NE(text.find("fox jumps over it"), std::string::npos) << text;
}

TEST_F(ProviderActionsE2ETest, ATracedClickTellsTheDBusCallsOfEachStep)
{
    const auto area = editorTextArea();
    ASSERT_FALSE(area.is_null());
    auto [clicked, error]
        = call("click", {{"app", editorApp()}, {"elementIndex", area["index"]}, {"delivery", "foreground"}, {"trace", true}});
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(clicked["deliveryPath"], "synthetic") << clicked.dump();
    ASSERT_TRUE(clicked.contains("trace")) << clicked.dump();
    const auto& trace = clicked["trace"];
    EXPECT_EQ(trace["method"], "click");
    // The observations read mousepad's tree over D-Bus, and every call the answer counts is in
    // one of its phases.
    EXPECT_GT(trace["dbusCalls"].get<std::uint64_t>(), 0u) << trace.dump();
    std::uint64_t inPhases = 0;
    std::uint64_t accessibilityReads = 0;
    for (const auto& phase : trace["phases"]) {
        inPhases += phase["dbusCalls"].get<std::uint64_t>();
        const auto name = phase["name"].get<std::string>();
        if (name.starts_with("pre-action observation / ") || name.starts_with("post-action observation / ")) {
            for (const auto& [call, count] : phase["dbus"].items()) {
                if (call.starts_with("org.a11y.atspi.") || call.starts_with("org.freedesktop.DBus.Properties."))
                    accessibilityReads += count.get<std::uint64_t>();
            }
        }
    }
    EXPECT_EQ(inPhases, trace["dbusCalls"].get<std::uint64_t>());
    EXPECT_GT(accessibilityReads, 0u) << trace.dump();
    // Without the parameter the answer has no trace (a second click at the spot would select a word).
    const auto plain = observe(editorApp());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->contains("trace"));
}

// A foreground click into the text that has the focus places the caret and changes nothing the
// state digest reads: it is answered as such a click always was (unverifiable, "synthetic_input"),
// and text typed next lands where the click put the caret.
TEST_F(ProviderActionsE2ETest, AForegroundClickIntoTheTextPlacesTheCaretAndStaysUnverifiable)
{
    const auto area = editorTextArea();
    ASSERT_FALSE(area.is_null());
    const double firstLine = area["y"].get<double>() + 8;
    // The text area's line as it stands (the suite's earlier tests may have typed into it).
    const auto areaLine = [](const std::string& tree) {
        const std::string label = "text entry area (settable) ";
        const auto at = tree.find(label);
        return at == std::string::npos ? std::string() : tree.substr(at + label.size(), tree.find('\n', at) - at - label.size());
    };
    const auto before = areaLine(editorTextWhen([](const std::string&) { return true; }));
    ASSERT_EQ(before.rfind(sentence, 0), 0u) << before;
    const auto expected = "X" + before + "Y";
    // Past the end of the first line, then at its start: far apart, so that no double click is made.
    // The first click also brings the window forward and gives the text the focus if it had not.
    auto [atEnd, endError] = call("click",
        {{"app", editorApp()}, {"x", area["x"].get<double>() + area["w"].get<double>() - 40}, {"y", firstLine}, {"delivery", "foreground"}});
    ASSERT_TRUE(endError.empty()) << endError;
    auto [typedAtEnd, typedAtEndError] = call("typeText", {{"app", editorApp()}, {"text", "Y"}, {"delivery", "foreground"}});
    ASSERT_TRUE(typedAtEndError.empty()) << typedAtEndError;
    auto [atStart, startError]
        = call("click", {{"app", editorApp()}, {"x", area["x"].get<double>() + 2}, {"y", firstLine}, {"delivery", "foreground"}});
    ASSERT_TRUE(startError.empty()) << startError;
    EXPECT_EQ(atStart["deliveryPath"], "synthetic") << atStart.dump();
    EXPECT_EQ(atStart["effect"], "unverifiable") << atStart.dump();
    EXPECT_EQ(atStart["effectDetail"]["reason"], "synthetic_input") << atStart.dump();
    auto [typedAtStart, typedAtStartError] = call("typeText", {{"app", editorApp()}, {"text", "X"}, {"delivery", "foreground"}});
    ASSERT_TRUE(typedAtStartError.empty()) << typedAtStartError;
    const auto text = editorTextWhen([&](const std::string& text) { return areaLine(text) == expected; });
    EXPECT_EQ(areaLine(text), expected) << text;
}

TEST_F(ProviderActionsE2ETest, SelectedWordIsReplacedByTypingAndPastingRestoresTheClipboard)
{
    auto area = editorTextArea();
    ASSERT_FALSE(area.is_null());
    auto [selected, selectError] = call("selectText", {{"app", editorApp()}, {"elementIndex", area["index"]}, {"text", "quick"}});
    ASSERT_TRUE(selectError.empty()) << selectError;
    EXPECT_EQ(selected["effect"], "confirmed") << selected.dump();
    auto [typed, typeError] = call("typeText", {{"app", editorApp()}, {"text", "slow"}});
    ASSERT_TRUE(typeError.empty()) << typeError;
    auto text = editorTextWhen([](const std::string& text) { return text.find("The slow brown") != std::string::npos; });
    EXPECT_NE(text.find("The slow brown fox"), std::string::npos) << text;

    // Another program holds the clipboard; the paste borrows it and gives it back.
    auto clipboard = X11Pasteboard::create();
    ASSERT_TRUE(clipboard);
    ASSERT_TRUE(clipboard->setString("held before"));
    area = editorTextArea();
    ASSERT_FALSE(area.is_null());
    auto [before, beforeError] = call("selectText", {{"app", editorApp()}, {"elementIndex", area["index"]}, {"text", "brown"}});
    ASSERT_TRUE(beforeError.empty()) << beforeError;
    auto [pasted, pasteError] = call("pasteText", {{"app", editorApp()}, {"text", "red"}, {"delivery", "foreground"}});
    ASSERT_TRUE(pasteError.empty()) << pasteError;
    EXPECT_EQ(pasted["deliveryPath"], "clipboard") << pasted.dump();
    const auto edited = editorTextWhen([](const std::string& text) { return text.find("slow red fox") != std::string::npos; });
    EXPECT_NE(edited.find("The slow red fox"), std::string::npos) << edited;
    // The restore comes 0.35 s after the paste, from the provider, which then owns the clipboard.
    const auto clipboardText = [&]() -> std::string {
        for (const auto& item : clipboard->items()) {
            for (const auto& [type, data] : item.representations) {
                if (type == "UTF8_STRING")
                    return data;
            }
        }
        return "(none)";
    };
    EXPECT_TRUE(eventually(effectBound, [&] { return clipboardText() == "held before"; })) << clipboardText();
}

TEST_F(ProviderActionsE2ETest, ScaleValueIsSetAndReadBack)
{
    const auto state = observe("pid:" + std::to_string(pidOf(levelTitle)));
    ASSERT_TRUE(state);
    const auto slider = elementWithRole(*state, "slider");
    ASSERT_TRUE(slider) << testing::treeTextOf(*state);
    auto [outcome, error]
        = call("setValue", {{"app", "pid:" + std::to_string(pidOf(levelTitle))}, {"elementIndex", (*slider)["index"]}, {"value", "70"}});
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(outcome["deliveryPath"], "accessibility") << outcome.dump();
    EXPECT_EQ(outcome["effect"], "confirmed") << outcome.dump();
    const auto after = observe("pid:" + std::to_string(pidOf(levelTitle)));
    ASSERT_TRUE(after);
    EXPECT_NE(testing::treeTextOf(*after).find("70"), std::string::npos) << testing::treeTextOf(*after);
}

TEST_F(ProviderActionsE2ETest, OpenAppShowsAnHttpUrlInTheBrowser)
{
    LocalPageServer server("<!DOCTYPE html><title>Orvane Served Page</title><p>Served from this machine</p>");
    ASSERT_TRUE(server.listening());
    // A desktop entry that starts Chromium as this machine allows (root needs --no-sandbox).
    const std::string entry = desktop_->folder() + "/orvane-browser.desktop";
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Orvane Browser\nExec=chromium --no-sandbox --disable-gpu "
                            "--no-first-run --disable-background-networking --disable-component-update --disable-sync "
                            "--password-store=basic --user-data-dir="
                         << desktop_->folder() << "/opened-profile %U\n";
    auto [outcome, error] = call("openApp", {{"app", entry}, {"url", server.url()}, {"background", false}});
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_TRUE(desktop_->waitForWindow("Orvane Served Page", windowBound));
    // The launch runs in a session of its own: its group is the browser with its helpers.
    const pid_t pid = outcome.value("pid", 0);
    ASSERT_GT(pid, 0) << outcome.dump();
    kill(-pid, SIGKILL);
    (void)waitpid(pid, nullptr, 0);
}

TEST_F(ProviderActionsE2ETest, OverlappingWindowsAreRaisedBroughtToTheFrontAndRestored)
{
    const auto editorWindow = firstWindow(editorApp());
    const auto levelWindow = firstWindow("pid:" + std::to_string(pidOf(levelTitle)));
    ASSERT_TRUE(editorWindow && levelWindow);
    const auto overlaps = [](const json& a, const json& b) {
        return a["x"].get<int>() < b["x"].get<int>() + b["width"].get<int>() && b["x"].get<int>() < a["x"].get<int>() + a["width"].get<int>()
            && a["y"].get<int>() < b["y"].get<int>() + b["height"].get<int>()
            && b["y"].get<int>() < a["y"].get<int>() + a["height"].get<int>();
    };
    ASSERT_TRUE(overlaps(*editorWindow, *levelWindow)) << editorWindow->dump() << levelWindow->dump();
    const auto editorId = (*editorWindow)["id"].get<std::uint64_t>();
    const auto levelId = (*levelWindow)["id"].get<std::uint64_t>();
    const auto onTop = [&](std::uint64_t window) {
        return eventually(effectBound, [&] {
            const auto order = stacking();
            const auto above = std::find(order.begin(), order.end(), window);
            const auto other = std::find(order.begin(), order.end(), window == editorId ? levelId : editorId);
            return above != order.end() && other != order.end() && above > other;
        });
    };

    auto [front, frontError] = call("bringToFront", {{"app", "pid:" + std::to_string(pidOf(levelTitle))}});
    ASSERT_TRUE(frontError.empty()) << frontError;
    EXPECT_TRUE(onTop(levelId));
    EXPECT_TRUE(eventually(effectBound, [&] { return desktop_->activeWindow() == levelId; }));

    // Raising puts the editor above without taking the focus from the scale.
    auto [raised, raiseError] = call("raiseWindow", {{"app", editorApp()}, {"title", "NOTES"}});
    ASSERT_TRUE(raiseError.empty()) << raiseError;
    EXPECT_EQ(raised, json({{"ok", true}}));
    EXPECT_TRUE(onTop(editorId));
    EXPECT_EQ(desktop_->activeWindow(), levelId);
    EXPECT_EQ(call("raiseWindow", {{"app", editorApp()}, {"title", "Budget"}}).error,
        "window_not_found: Mousepad has no window titled \"budget\"");

    // With the editor in front and focused, restoring the scale brings it back.
    auto [editorFront, editorFrontError] = call("bringToFront", {{"app", editorApp()}});
    ASSERT_TRUE(editorFrontError.empty()) << editorFrontError;
    ASSERT_TRUE(eventually(effectBound, [&] { return desktop_->activeWindow() == editorId; }));
    auto [restored, restoreError] = call("restoreWindow", {{"app", "pid:" + std::to_string(pidOf(levelTitle))}});
    ASSERT_TRUE(restoreError.empty()) << restoreError;
    EXPECT_EQ(restored, json({{"ok", true}}));
    EXPECT_TRUE(onTop(levelId));
    EXPECT_TRUE(eventually(effectBound, [&] { return desktop_->activeWindow() == levelId; }));
}

// Small window programs renamed to a password manager's name and to the provider's own host's:
// every action method refuses them, by pid and by name, with the exact error, and nothing reaches
// them. Listing the host's windows stays allowed.
TEST_F(ProviderActionsE2ETest, PasswordManagersAndTheProvidersOwnHostAreRefusedByEveryAction)
{
    const json target = {{"x", 10}, {"y", 10}};
    const std::pair<std::string, json> methods[] = {
        {"click", target},
        {"rightClick", target},
        {"doubleClick", target},
        {"moveCursor", target},
        {"drag", {{"fromX", 10}, {"fromY", 10}, {"toX", 50}, {"toY", 50}}},
        {"scroll", {{"x", 10}, {"y", 10}, {"direction", "down"}}},
        {"typeText", {{"text", "secret"}}},
        {"pasteText", {{"text", "secret"}}},
        {"pressKey", {{"key", "return"}}},
        {"hotkey", {{"key", "cmd+c"}}},
        {"setValue", {{"elementIndex", 0}, {"value", "x"}}},
        {"selectText", {{"elementIndex", 0}, {"text", "x"}}},
        {"performSecondaryAction", {{"elementIndex", 0}, {"action", "AXShowMenu"}}},
        {"launchApp", {}},
        {"openApp", {}},
        {"bringToFront", {}},
        {"killApp", {}},
        {"raiseWindow", {{"title", "Window"}}},
        {"restoreWindow", {}},
    };
    struct Case {
        std::string program;
        std::string name;
        // The errors of a method on the running program by its pid and by its name; launches name
        // an installed application and are refused by that name.
        std::string byPidError;
        std::string byNameError;
    };
    const std::string selfControl
        = "app_blocked: controlling 'orvane' is blocked for safety; read-only screenshots and state inspection are allowed";
    const Case cases[] = {
        {"keepassxc", "KeePassXC", "app_blocked: app 'keepassxc' is blocked for safety", "app_blocked: app 'KeePassXC' is blocked for safety"},
        {"orvane", "Orvane", selfControl, selfControl},
    };
    // Both programs run until the end, so that the host's windows can be listed last.
    std::vector<std::unique_ptr<testing::ChildProcess>> processes;
    for (const auto& test : cases) {
        const std::string program = desktop_->folder() + "/" + test.program;
        std::filesystem::copy_file(ORVANE_STUBBORN_WINDOW_PATH, program, std::filesystem::copy_options::overwrite_existing);
        std::string error;
        auto process = desktop_->launchApplication({program, test.name + " Window"}, test.name + " Window", windowBound, error);
        ASSERT_TRUE(process) << error;
        const std::string byPid = "pid:" + std::to_string(process->pid());
        for (const auto& [method, params] : methods) {
            const bool launches = method == "launchApp" || method == "openApp";
            for (const std::string& app : {launches ? program : byPid, test.name}) {
                auto request = params;
                request["app"] = app;
                const auto expected = launches ? "app_blocked: app '" + app + "' is blocked for safety"
                    : app == byPid             ? test.byPidError
                                               : test.byNameError;
                EXPECT_EQ(call(method, request).error, expected) << method << " " << app;
            }
        }
        // Still running: nothing reached it.
        EXPECT_FALSE(process->wait(0ms).has_value()) << test.program;
        processes.push_back(std::move(process));
    }
    // The host's windows may be listed.
    auto [windows, listError] = call("listWindows", {{"app", "Orvane"}});
    EXPECT_TRUE(listError.empty()) << listError;
    EXPECT_FALSE(windows["windows"].empty()) << windows.dump();
}

} // namespace
} // namespace orvane
