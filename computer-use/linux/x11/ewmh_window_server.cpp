#include "linux/x11/ewmh_window_server.hpp"

#include "core/support/text_trimming.hpp"
#include "linux/x11/screen_saver_lock_query.hpp"
#include "linux/x11/x11_displays.hpp"
#include "linux/x11/x11_window_batch.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>

namespace orvane {

namespace {

namespace P = X11WindowProperties;

constexpr unsigned long allDesktops = 0xFFFFFFFFUL;
constexpr double opaqueValue = 4294967295.0;
// Source indication "pager" in EWMH client messages: honoured without focus-stealing checks.
constexpr long pagerSource = 2;
// The input focus window's ancestors examined for the client window that holds it.
constexpr int focusAncestorLimit = 16;

bool contains(const std::vector<Atom>& atoms, Atom wanted)
{
    return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
}

std::optional<std::string> processName(std::int32_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    auto name = TextTrimming::trimmedWhitespaceAndNewlines(line);
    return name.empty() ? std::nullopt : std::optional(name);
}

bool hasWindowManager(Display* display, Window root)
{
    return !P::windows(display, root, "_NET_SUPPORTING_WM_CHECK").empty();
}

// Client windows bottom to top.
std::vector<Window> clientsBottomToTop(Display* display, Window root)
{
    auto clients = P::windows(display, root, "_NET_CLIENT_LIST_STACKING");
    if (!clients.empty())
        return clients;
    clients = P::windows(display, root, "_NET_CLIENT_LIST");
    if (!clients.empty() || hasWindowManager(display, root))
        return clients;
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return {};
    std::unique_ptr<Window, int (*)(void*)> owned(children, XFree);
    for (unsigned int index = 0; index < count; ++index) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[index], &attributes) && attributes.map_state == IsViewable
            && !attributes.override_redirect && attributes.c_class == InputOutput)
            clients.push_back(children[index]);
    }
    return clients;
}

std::int64_t layerOf(Display* display, const std::vector<Atom>& types, const std::vector<Atom>& states)
{
    if (contains(types, P::atom(display, "_NET_WM_WINDOW_TYPE_DOCK")))
        return EwmhWindowServer::dockLayer;
    if (contains(types, P::atom(display, "_NET_WM_WINDOW_TYPE_NOTIFICATION")))
        return EwmhWindowServer::notificationLayer;
    for (const char* floating :
        {"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_SPLASH",
            "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP"}) {
        if (contains(types, P::atom(display, floating)))
            return EwmhWindowServer::floatingLayer;
    }
    if (contains(states, P::atom(display, "_NET_WM_STATE_ABOVE")))
        return EwmhWindowServer::floatingLayer;
    return EwmhWindowServer::normalLayer;
}

std::int64_t layerOf(Display* display, Window window)
{
    return layerOf(display, P::atoms(display, window, "_NET_WM_WINDOW_TYPE"), P::atoms(display, window, "_NET_WM_STATE"));
}

// The records of clients, in the order given; a window gone meanwhile has none. Every window's
// reads are sent together: one round trip for the whole list.
std::vector<std::optional<WindowServerEntry>> entriesOf(Display* display, Window root, const std::vector<Window>& windows)
{
    const auto current = P::cardinal(display, root, "_NET_CURRENT_DESKTOP");
    struct Asked {
        X11WindowBatch::Ticket placement, pid, wmClass, netName, name, types, states, opacity, desktop;
        std::array<X11WindowBatch::Ticket, 9> all() const
        {
            return {placement, pid, wmClass, netName, name, types, states, opacity, desktop};
        }
    };
    X11WindowBatch batch(display);
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (const Window window : windows) {
        asked.push_back({batch.placement(window, root), batch.property(window, P::atom(display, "_NET_WM_PID")),
            batch.property(window, XA_WM_CLASS), batch.property(window, P::atom(display, "_NET_WM_NAME")), batch.property(window, XA_WM_NAME),
            batch.property(window, P::atom(display, "_NET_WM_WINDOW_TYPE")), batch.property(window, P::atom(display, "_NET_WM_STATE")),
            batch.property(window, P::atom(display, "_NET_WM_WINDOW_OPACITY")), batch.property(window, P::atom(display, "_NET_WM_DESKTOP"))});
    }
    batch.collect();
    std::vector<std::optional<WindowServerEntry>> entries;
    entries.reserve(windows.size());
    for (std::size_t index = 0; index < windows.size(); ++index) {
        const auto& reads = asked[index];
        const auto placement = batch.placementOf(reads.placement);
        // The server refuses every read of a window that is gone.
        const auto tickets = reads.all();
        if (!placement || std::any_of(tickets.begin(), tickets.end(), [&](auto ticket) { return batch.failed(ticket); })) {
            entries.emplace_back();
            continue;
        }
        WindowServerEntry entry;
        entry.number = static_cast<std::uint32_t>(windows[index]);
        if (auto pid = batch.cardinal(reads.pid); pid && *pid > 0 && *pid <= static_cast<unsigned long>(INT32_MAX))
            entry.ownerPid = static_cast<std::int32_t>(*pid);
        if (auto hint = batch.classHint(reads.wmClass); hint && !hint->className.empty())
            entry.ownerName = hint->className;
        else if (entry.ownerPid)
            entry.ownerName = processName(*entry.ownerPid);
        entry.title = batch.text(reads.netName);
        if (!entry.title)
            entry.title = batch.text(reads.name);
        const auto states = batch.longs(reads.states, XA_ATOM);
        entry.layer = layerOf(display, batch.longs(reads.types, XA_ATOM), states);
        entry.bounds = Rect{{static_cast<double>(placement->rootX), static_cast<double>(placement->rootY)},
            {static_cast<double>(placement->width), static_cast<double>(placement->height)}};
        if (auto opacity = batch.cardinal(reads.opacity))
            entry.alpha = static_cast<double>(*opacity & 0xFFFFFFFFUL) / opaqueValue;
        const bool hidden = contains(states, P::atom(display, "_NET_WM_STATE_HIDDEN"));
        bool onCurrentDesktop = true;
        const auto desktop = batch.cardinal(reads.desktop);
        if (desktop && current && *desktop != allDesktops)
            onCurrentDesktop = *desktop == *current;
        entry.isOnScreen = placement->mapState == IsViewable && !hidden && onCurrentDesktop;
        entry.sharingState = 1;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void sendToRoot(Display* display, Window root, Window window, const char* message, std::array<long, 5> data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = P::atom(display, message);
    event.xclient.format = 32;
    for (std::size_t index = 0; index < data.size(); ++index)
        event.xclient.data.l[index] = data[index];
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

std::vector<Window> windowsOfProcess(Display* display, Window root, std::int32_t pid)
{
    std::vector<Window> owned;
    for (Window window : clientsBottomToTop(display, root)) {
        if (P::cardinal(display, window, "_NET_WM_PID") == static_cast<unsigned long>(pid))
            owned.push_back(window);
    }
    return owned;
}

} // namespace

std::optional<std::vector<WindowServerEntry>> EwmhWindowServer::windowList(WindowListOption option)
{
    return connection_.use([&](Display* display, X11Connection::ErrorTrap&) -> std::optional<std::vector<WindowServerEntry>> {
        const Window root = connection_.root();
        auto clients = clientsBottomToTop(display, root);
        std::reverse(clients.begin(), clients.end());
        std::vector<WindowServerEntry> entries;
        for (auto& entry : entriesOf(display, root, clients)) {
            if (!entry || (option == WindowListOption::onScreenOnly && entry->isOnScreen != true))
                continue;
            entries.push_back(std::move(*entry));
        }
        return entries;
    });
}

std::optional<WindowServerEntry> EwmhWindowServer::windowEntry(std::uint32_t number)
{
    return connection_.use([&](Display* display, X11Connection::ErrorTrap&) -> std::optional<WindowServerEntry> {
        const Window root = connection_.root();
        const auto clients = clientsBottomToTop(display, root);
        if (std::find(clients.begin(), clients.end(), static_cast<Window>(number)) == clients.end())
            return std::nullopt;
        return std::move(entriesOf(display, root, {static_cast<Window>(number)}).front());
    });
}

std::vector<DisplayRecord> EwmhWindowServer::displays()
{
    return connection_.use([&](Display* display, X11Connection::ErrorTrap&) { return X11Displays::records(display, connection_); });
}

bool EwmhWindowServer::isScreenLocked()
{
    return ScreenSaverLockQuery::isScreenLocked();
}

std::optional<bool> EwmhWindowServer::isWindowOnAnyDesktop(std::uint32_t number)
{
    return connection_.use([&](Display* display, X11Connection::ErrorTrap& trap) -> std::optional<bool> {
        const auto desktop = P::cardinal(display, number, "_NET_WM_DESKTOP");
        if (!trap.syncedWithoutErrors())
            return std::nullopt;
        return desktop ? std::optional(true) : std::nullopt;
    });
}

std::optional<Point> EwmhWindowServer::cursorLocation()
{
    return connection_.use([&](Display* display, X11Connection::ErrorTrap&) -> std::optional<Point> {
        Window rootReturn = None, child = None;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display, connection_.root(), &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask))
            return std::nullopt;
        return Point{static_cast<double>(rootX), static_cast<double>(rootY)};
    });
}

std::optional<KeyboardFocusWindow> EwmhWindowServer::keyboardFocus()
{
    return connection_.use([&](Display* display, X11Connection::ErrorTrap& trap) -> std::optional<KeyboardFocusWindow> {
        const Window root = connection_.root();
        const auto clients = clientsBottomToTop(display, root);
        const auto isClient = [&](Window window) { return std::find(clients.begin(), clients.end(), window) != clients.end(); };
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        std::optional<Window> found;
        // A client is at most a few levels below the root; the walk stops at the root anyway.
        for (int depth = 0; depth < focusAncestorLimit && focus != None && focus != PointerRoot && focus != root; ++depth) {
            if (isClient(focus)) {
                found = focus;
                break;
            }
            Window rootReturn = None, parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, focus, &rootReturn, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            focus = parent;
        }
        if (!found) {
            const auto active = P::windows(display, root, "_NET_ACTIVE_WINDOW");
            if (!active.empty() && active.front() != None && isClient(active.front()))
                found = active.front();
        }
        if (!trap.syncedWithoutErrors() || !found)
            return std::nullopt;
        KeyboardFocusWindow window{static_cast<std::uint32_t>(*found), std::nullopt};
        if (const auto owner = P::longs(display, *found, "WM_TRANSIENT_FOR", XA_WINDOW); !owner.empty() && owner.front() != None)
            window.transientFor = static_cast<std::uint32_t>(owner.front());
        return window;
    });
}

void EwmhWindowServer::unhide(std::int32_t pid)
{
    connection_.use([&](Display* display, X11Connection::ErrorTrap& trap) {
        const Atom wmState = P::atom(display, "WM_STATE");
        for (Window window : windowsOfProcess(display, connection_.root(), pid)) {
            const auto state = P::longs(display, window, "WM_STATE", wmState);
            if (!state.empty() && state.front() == IconicState)
                XMapWindow(display, window);
        }
        (void)trap.syncedWithoutErrors();
    });
}

void EwmhWindowServer::activateAllWindows(std::int32_t pid, std::optional<std::uint32_t> preferredWindow)
{
    connection_.use([&](Display* display, X11Connection::ErrorTrap& trap) {
        const Window root = connection_.root();
        auto windows = windowsOfProcess(display, root, pid);
        std::erase_if(windows, [&](Window window) { return layerOf(display, window) != normalLayer; });
        if (windows.empty())
            return;
        // The window that ends up focused is activated last; the others keep their order.
        Window focus = windows.back();
        if (preferredWindow && std::find(windows.begin(), windows.end(), static_cast<Window>(*preferredWindow)) != windows.end())
            focus = *preferredWindow;
        std::erase(windows, focus);
        windows.push_back(focus);
        const bool managed = hasWindowManager(display, root);
        for (Window window : windows) {
            if (managed) {
                sendToRoot(display, root, window, "_NET_ACTIVE_WINDOW", {pagerSource, CurrentTime, 0, 0, 0});
            } else {
                XRaiseWindow(display, window);
            }
        }
        if (!managed)
            XSetInputFocus(display, focus, RevertToParent, CurrentTime);
        (void)trap.syncedWithoutErrors();
    });
}

void EwmhWindowServer::raiseWindow(std::uint32_t window)
{
    connection_.use([&](Display* display, X11Connection::ErrorTrap& trap) {
        const Window root = connection_.root();
        if (hasWindowManager(display, root))
            sendToRoot(display, root, window, "_NET_RESTACK_WINDOW", {pagerSource, None, Above, 0, 0});
        else
            XRaiseWindow(display, window);
        (void)trap.syncedWithoutErrors();
    });
}

} // namespace orvane
