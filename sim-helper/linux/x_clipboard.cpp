#include "linux/x_clipboard.hpp"

#include <cerrno>
#include <chrono>
#include <future>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

namespace orvane::simhelper {

namespace {
constexpr long propertyChunkLongs = 1 << 20; // read properties in pieces of 4 MiB
}

std::unique_ptr<XClipboard> XClipboard::open(const std::string& displayName)
{
    auto connection = XDisplayConnection::open(displayName);
    if (!connection)
        return nullptr;
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(connection->get(), &eventBase, &errorBase))
        return nullptr;
    auto clipboard = std::unique_ptr<XClipboard>(new XClipboard(std::move(connection)));
    clipboard->fixesEventBase_ = eventBase;
    if (clipboard->wakeFd_ < 0)
        return nullptr;
    XFixesSelectSelectionInput(clipboard->connection_->get(), clipboard->window_, clipboard->clipboard_, XFixesSetSelectionOwnerNotifyMask);
    XFlush(clipboard->connection_->get());
    clipboard->thread_ = std::thread([raw = clipboard.get()] { raw->run(); });
    return clipboard;
}

XClipboard::XClipboard(std::unique_ptr<XDisplayConnection> connection)
    : connection_(std::move(connection)), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    Display* display = connection_->get();
    window_ = XCreateSimpleWindow(display, connection_->root(), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(display, "CLIPBOARD", False);
    targets_ = XInternAtom(display, "TARGETS", False);
    utf8_ = XInternAtom(display, "UTF8_STRING", False);
    text_ = XInternAtom(display, "TEXT", False);
    plain_ = XInternAtom(display, "text/plain;charset=utf-8", False);
    property_ = XInternAtom(display, "ORVANE_CLIPBOARD", False);
    incr_ = XInternAtom(display, "INCR", False);
}

XClipboard::~XClipboard()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    if (thread_.joinable())
        thread_.join();
    if (!connection_->broken())
        XDestroyWindow(connection_->get(), window_);
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

void XClipboard::setExternalChangeHandler(std::function<void()> handler)
{
    std::lock_guard guard(lock_);
    externalChange_ = std::move(handler);
}

bool XClipboard::post(std::function<void()> work)
{
    {
        std::lock_guard guard(lock_);
        if (stopping_)
            return false;
        work_.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    return write(wakeFd_, &one, sizeof one) == sizeof one;
}

std::optional<std::string> XClipboard::setText(const std::string& text)
{
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = answer->get_future();
    if (!post([this, text, answer] { answer->set_value(setTextOnClipboardThread(text)); }))
        return "The CLIPBOARD of display " + connection_->name() + " is closing";
    if (future.wait_for(std::chrono::milliseconds(requestTimeoutMs)) != std::future_status::ready)
        return "Timed out setting the CLIPBOARD of display " + connection_->name();
    return future.get();
}

std::optional<std::string> XClipboard::readText()
{
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = answer->get_future();
    if (!post([this, answer] { answer->set_value(readTextOnClipboardThread()); }))
        return std::nullopt;
    if (future.wait_for(std::chrono::milliseconds(requestTimeoutMs)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

std::vector<std::string> XClipboard::targets()
{
    auto answer = std::make_shared<std::promise<std::vector<std::string>>>();
    auto future = answer->get_future();
    bool posted = post([this, answer] {
        std::vector<std::string> names;
        if (owning_) {
            names = {"TARGETS", "UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"};
        } else if (auto reply = convert(targets_); reply && reply->second == XA_ATOM) {
            const auto* atoms = reinterpret_cast<const Atom*>(reply->first.data());
            for (std::size_t i = 0; i < reply->first.size() / sizeof(Atom); ++i) {
                if (char* name = XGetAtomName(connection_->get(), atoms[i])) {
                    names.emplace_back(name);
                    XFree(name);
                }
            }
        }
        answer->set_value(std::move(names));
    });
    if (!posted || future.wait_for(std::chrono::milliseconds(requestTimeoutMs)) != std::future_status::ready)
        return {};
    return future.get();
}

std::optional<std::string> XClipboard::setTextOnClipboardThread(const std::string& text)
{
    Display* display = connection_->get();
    // The text is served in one piece: it must fit in one request of this server.
    const std::size_t limit
        = static_cast<std::size_t>(XExtendedMaxRequestSize(display) ? XExtendedMaxRequestSize(display) : XMaxRequestSize(display)) * 4 - 1024;
    if (text.size() > limit)
        return "Text too large for the CLIPBOARD of display " + connection_->name();
    XSetSelectionOwner(display, clipboard_, window_, CurrentTime);
    XSync(display, False);
    if (XGetSelectionOwner(display, clipboard_) != window_)
        return "Cannot own the CLIPBOARD of display " + connection_->name();
    ownedText_ = text;
    owning_ = true;
    ++changeCount_;
    return std::nullopt;
}

std::optional<std::string> XClipboard::readTextOnClipboardThread()
{
    if (owning_)
        return ownedText_;
    auto reply = convert(utf8_);
    if (!reply)
        reply = convert(XA_STRING);
    if (!reply || reply->second == incr_)
        return std::nullopt;
    return reply->first;
}

std::optional<std::pair<std::string, Atom>> XClipboard::convert(Atom target)
{
    Display* display = connection_->get();
    if (XGetSelectionOwner(display, clipboard_) == None)
        return std::nullopt;
    XDeleteProperty(display, window_, property_);
    XConvertSelection(display, clipboard_, target, property_, window_, CurrentTime);
    XFlush(display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(conversionTimeoutMs);
    while (true) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, window_, SelectionNotify, &event)) {
            if (event.xselection.property == None)
                return std::nullopt;
            break;
        }
        // Requests for our own selection may arrive meanwhile; keep serving them.
        while (XCheckTypedWindowEvent(display, window_, SelectionRequest, &event))
            handle(event);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || connection_->broken())
            return std::nullopt;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 50)));
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    if (XGetWindowProperty(display, window_, property_, 0, propertyChunkLongs, True, AnyPropertyType, &type, &format, &count, &after, &data)
        != Success)
        return std::nullopt;
    if (data) {
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        bytes.assign(reinterpret_cast<const char*>(data), count * unit);
        XFree(data);
    }
    if (after > 0)
        return std::nullopt; // larger than one read: not taken in pieces
    return std::make_pair(std::move(bytes), type);
}

void XClipboard::serve(const XSelectionRequestEvent& request)
{
    Display* display = connection_->get();
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    const Atom property = request.property == None ? request.target : request.property;
    if (owning_ && request.selection == clipboard_) {
        if (request.target == targets_) {
            const Atom offered[] = {targets_, utf8_, XA_STRING, text_, plain_};
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(offered), 5);
            reply.property = property;
        } else if (request.target == utf8_ || request.target == XA_STRING || request.target == text_ || request.target == plain_) {
            XChangeProperty(display, request.requestor, property, request.target == text_ ? utf8_ : request.target, 8, PropModeReplace,
                reinterpret_cast<const unsigned char*>(ownedText_.data()), static_cast<int>(ownedText_.size()));
            reply.property = property;
        }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

void XClipboard::handle(XEvent& event)
{
    if (event.type == SelectionRequest) {
        serve(event.xselectionrequest);
    } else if (event.type == SelectionClear) {
        owning_ = false;
        ownedText_.clear();
    } else if (event.type == fixesEventBase_ + XFixesSelectionNotify) {
        const auto& notify = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
        if (notify.owner == window_)
            return; // counted when we took it
        owning_ = false;
        ++changeCount_;
        std::function<void()> handler;
        {
            std::lock_guard guard(lock_);
            handler = externalChange_;
        }
        if (handler)
            handler();
    }
}

void XClipboard::run()
{
    Display* display = connection_->get();
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (true) {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard guard(lock_);
            if (stopping_)
                return;
            work.swap(work_);
        }
        for (auto& item : work)
            item();
        while (!connection_->broken() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            handle(event);
        }
        if (connection_->broken())
            return;
        fds[0].revents = fds[1].revents = 0;
        // Woken by X events, by posted work and by the destructor.
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)!read(wakeFd_, &count, sizeof count);
        }
    }
}

} // namespace orvane::simhelper
