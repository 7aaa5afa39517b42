#include "scripted_window_server.hpp"

#include <algorithm>

namespace orvane {

ScriptedWindow ScriptedWindowServer::window(std::uint32_t number, std::int32_t pid, Rect bounds, std::optional<std::string> title)
{
    return ScriptedWindow{
        WindowServerEntry{number, pid, "App" + std::to_string(pid), 0, bounds, std::move(title), 1.0, true, 1},
        std::nullopt,
        true,
    };
}

ScriptedWindowServer& ScriptedWindowServer::add(ScriptedWindow window)
{
    std::lock_guard guard(lock_);
    windows_.push_back(std::move(window));
    return *this;
}

void ScriptedWindowServer::update(std::uint32_t number, const std::function<void(ScriptedWindow&)>& change)
{
    std::lock_guard guard(lock_);
    for (auto& window : windows_) {
        if (window.entry.number == number)
            change(window);
    }
}

void ScriptedWindowServer::remove(std::uint32_t number)
{
    std::lock_guard guard(lock_);
    std::erase_if(windows_, [number](const ScriptedWindow& window) { return window.entry.number == number; });
}

void ScriptedWindowServer::setDisplays(std::vector<DisplayRecord> displays)
{
    std::lock_guard guard(lock_);
    displays_ = std::move(displays);
}

void ScriptedWindowServer::setScreenLocked(bool locked)
{
    std::lock_guard guard(lock_);
    locked_ = locked;
}

void ScriptedWindowServer::setCursor(std::optional<Point> location)
{
    std::lock_guard guard(lock_);
    cursor_ = location;
}

void ScriptedWindowServer::setListUnreadable(bool unreadable)
{
    std::lock_guard guard(lock_);
    unreadable_ = unreadable;
}

void ScriptedWindowServer::onActivation(std::function<void(std::int32_t pid)> effect)
{
    std::lock_guard guard(lock_);
    activationEffect_ = std::move(effect);
}

std::vector<std::string> ScriptedWindowServer::activationLog() const
{
    std::lock_guard guard(lock_);
    return activationLog_;
}

int ScriptedWindowServer::listReads(WindowListOption option) const
{
    std::lock_guard guard(lock_);
    auto found = listReads_.find(option);
    return found == listReads_.end() ? 0 : found->second;
}

std::optional<std::vector<WindowServerEntry>> ScriptedWindowServer::windowList(WindowListOption option)
{
    std::lock_guard guard(lock_);
    ++listReads_[option];
    if (unreadable_)
        return std::nullopt;
    std::vector<WindowServerEntry> entries;
    for (const auto& window : windows_) {
        const bool onScreen = window.listedOnScreen.value_or(window.entry.isOnScreen.value_or(false));
        if (option == WindowListOption::allWindows || onScreen)
            entries.push_back(window.entry);
    }
    return entries;
}

std::optional<WindowServerEntry> ScriptedWindowServer::windowEntry(std::uint32_t number)
{
    std::lock_guard guard(lock_);
    if (unreadable_)
        return std::nullopt;
    for (const auto& window : windows_) {
        if (window.entry.number == number)
            return window.entry;
    }
    return std::nullopt;
}

std::vector<DisplayRecord> ScriptedWindowServer::displays()
{
    std::lock_guard guard(lock_);
    return displays_;
}

void ScriptedWindowServer::setConnectionLost(bool lost)
{
    std::lock_guard guard(lock_);
    connectionLost_ = lost;
}

bool ScriptedWindowServer::hasLostConnection()
{
    std::lock_guard guard(lock_);
    return connectionLost_;
}

bool ScriptedWindowServer::isScreenLocked()
{
    std::lock_guard guard(lock_);
    return locked_;
}

std::optional<bool> ScriptedWindowServer::isWindowOnAnyDesktop(std::uint32_t number)
{
    std::lock_guard guard(lock_);
    for (const auto& window : windows_) {
        if (window.entry.number == number)
            return window.onAnyDesktop;
    }
    return std::nullopt;
}

std::optional<Point> ScriptedWindowServer::cursorLocation()
{
    std::lock_guard guard(lock_);
    return cursor_;
}

void ScriptedWindowServer::unhide(std::int32_t pid)
{
    std::lock_guard guard(lock_);
    activationLog_.push_back("unhide:" + std::to_string(pid));
}

void ScriptedWindowServer::setKeyboardFocus(std::optional<KeyboardFocusWindow> focus)
{
    std::lock_guard guard(lock_);
    keyboardFocus_ = focus;
}

std::optional<KeyboardFocusWindow> ScriptedWindowServer::keyboardFocus()
{
    std::lock_guard guard(lock_);
    return keyboardFocus_;
}

void ScriptedWindowServer::activateAllWindows(std::int32_t pid, std::optional<std::uint32_t> preferredWindow)
{
    std::function<void(std::int32_t)> effect;
    {
        std::lock_guard guard(lock_);
        activationLog_.push_back("activate:" + std::to_string(pid) + (preferredWindow ? ":" + std::to_string(*preferredWindow) : ""));
        // A tracked keyboard focus follows the activation to the preferred window.
        if (keyboardFocus_ && preferredWindow)
            keyboardFocus_ = KeyboardFocusWindow{*preferredWindow, std::nullopt};
        effect = activationEffect_;
    }
    if (effect)
        effect(pid);
}

void ScriptedWindowServer::raiseWindow(std::uint32_t window)
{
    std::lock_guard guard(lock_);
    activationLog_.push_back("raise:" + std::to_string(window));
    // The raised window moves in front of the others.
    auto found = std::find_if(windows_.begin(), windows_.end(), [&](const ScriptedWindow& entry) { return entry.entry.number == window; });
    if (found != windows_.end())
        std::rotate(windows_.begin(), found, found + 1);
}

} // namespace orvane
