#pragma once
// An in-memory window server for tests: windows front to back with every field the discovery
// rules read (any of them may be left absent), which list(s) a window appears in, its desktop
// (Space) membership, the displays, the pointer and the screen lock. It also answers the
// activation requests, which it records and which may run a scripted effect (for example,
// bring a minimised window on screen). Thread-safe; effects run outside its lock.

#include "platform/application_activation.hpp"
#include "platform/window_server.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace orvane {

struct ScriptedWindow {
    WindowServerEntry entry;
    // Listed by the on-screen-only list; absent means "when entry.isOnScreen is true".
    std::optional<bool> listedOnScreen;
    // The answer of isWindowOnAnyDesktop.
    std::optional<bool> onAnyDesktop;
};

class ScriptedWindowServer final : public WindowServer, public ApplicationActivation {
public:
    // A normal, opaque, shareable, on-screen window of layer 0.
    static ScriptedWindow window(std::uint32_t number, std::int32_t pid, Rect bounds, std::optional<std::string> title = std::nullopt);

    // Appends behind the windows already added.
    ScriptedWindowServer& add(ScriptedWindow window);
    void update(std::uint32_t number, const std::function<void(ScriptedWindow&)>& change);
    void remove(std::uint32_t number);
    void setDisplays(std::vector<DisplayRecord> displays);
    void setScreenLocked(bool locked);
    void setCursor(std::optional<Point> location);
    // The answer of keyboardFocus(); absent (the server cannot tell) unless set. Once set, an
    // activation that prefers a window gives it the focus.
    void setKeyboardFocus(std::optional<KeyboardFocusWindow> focus);
    // The window list cannot be read at all.
    void setListUnreadable(bool unreadable);
    // The connection to the server is gone for good (hasLostConnection()).
    void setConnectionLost(bool lost);
    void onActivation(std::function<void(std::int32_t pid)> effect);

    // "unhide:<pid>", "activate:<pid>[:<window>]" and "raise:<window>", in order.
    std::vector<std::string> activationLog() const;
    int listReads(WindowListOption option) const;

    std::optional<std::vector<WindowServerEntry>> windowList(WindowListOption option) override;
    std::optional<WindowServerEntry> windowEntry(std::uint32_t number) override;
    std::vector<DisplayRecord> displays() override;
    bool isScreenLocked() override;
    std::optional<bool> isWindowOnAnyDesktop(std::uint32_t number) override;
    std::optional<Point> cursorLocation() override;
    std::optional<KeyboardFocusWindow> keyboardFocus() override;
    bool hasLostConnection() override;

    void unhide(std::int32_t pid) override;
    void activateAllWindows(std::int32_t pid, std::optional<std::uint32_t> preferredWindow) override;
    void raiseWindow(std::uint32_t window) override;

private:
    mutable std::mutex lock_;
    std::vector<ScriptedWindow> windows_;
    std::vector<DisplayRecord> displays_{{Rect{{0, 0}, {1440, 900}}, 2, true}};
    bool locked_ = false;
    bool unreadable_ = false;
    bool connectionLost_ = false;
    std::optional<Point> cursor_ = Point{100, 100};
    std::optional<KeyboardFocusWindow> keyboardFocus_;
    std::function<void(std::int32_t)> activationEffect_;
    std::vector<std::string> activationLog_;
    std::map<WindowListOption, int> listReads_;
};

} // namespace orvane
