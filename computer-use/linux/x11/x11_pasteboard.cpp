#include "linux/x11/x11_pasteboard.hpp"

#include "core/support/utf8.hpp"
#include "linux/x11/x11_connection.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <future>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;

// Property data read from our own window, released with XFree.
struct PropertyValue {
    Atom type = None;
    int format = 0;
    std::string bytes;
    std::vector<Atom> atoms;
};

// Targets that describe the selection or ask for side effects rather than carry its data.
constexpr const char* metaTargets[]
    = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY", "TEXT", "INCR"};

// Largest property read back from another owner.
constexpr long maximumReadBytes = 32L * 1024 * 1024;

bool isMetaTarget(const std::string& name)
{
    for (const char* meta : metaTargets) {
        if (name == meta)
            return true;
    }
    return false;
}

std::optional<std::string> latin1Of(const std::string& utf8)
{
    std::string latin1;
    for (const char32_t scalar : Utf8::decode(utf8)) {
        if (scalar > 0xFF)
            return std::nullopt;
        latin1.push_back(static_cast<char>(scalar));
    }
    return latin1;
}

} // namespace

// Everything that touches the owner thread's connection. Only the owner thread calls the
// members below except enqueue() and stop(), which take the queue lock.
class X11Pasteboard::Owner {
public:
    using Work = std::function<void(Owner&, Display*)>;

    static std::unique_ptr<Owner> open()
    {
        auto connection = X11Connection::open();
        if (!connection)
            return nullptr;
        auto owner = std::unique_ptr<Owner>(new Owner(std::move(connection)));
        return owner->ready_ ? std::move(owner) : nullptr;
    }

    ~Owner()
    {
        if (wake_ >= 0)
            close(wake_);
        if (window_ != None && !connection_->lost())
            connection_->use([this](Display* display, X11Connection::ErrorTrap&) { XDestroyWindow(display, window_); });
    }

    void enqueue(Work work)
    {
        {
            std::lock_guard guard(queueLock_);
            queue_.push_back(std::move(work));
        }
        wake();
    }

    void stop()
    {
        {
            std::lock_guard guard(queueLock_);
            stopping_ = true;
        }
        wake();
    }

    void run()
    {
        const int connectionDescriptor
            = connection_->use([](Display* display, X11Connection::ErrorTrap&) { return ConnectionNumber(display); });
        while (true) {
            std::deque<Work> work;
            {
                std::lock_guard guard(queueLock_);
                if (stopping_)
                    return;
                work.swap(queue_);
            }
            connection_->use([&](Display* display, X11Connection::ErrorTrap&) {
                for (auto& item : work)
                    item(*this, display);
                if (!connection_->lost())
                    drainEvents(display);
            });
            pollfd descriptors[2] = {{connectionDescriptor, POLLIN, 0}, {wake_, POLLIN, 0}};
            // A lost connection is not polled again; only the queue wakes the thread then.
            poll(connection_->lost() ? descriptors + 1 : descriptors, connection_->lost() ? 1 : 2, -1);
            std::uint64_t count = 0;
            if (::read(wake_, &count, sizeof count) < 0) {
                // Nothing was pending on the wake descriptor.
            }
        }
    }

    std::int64_t changeCount() const { return changeCount_.load(); }

    bool takeOwnership(Display* display, std::vector<std::pair<std::string, std::string>> representations)
    {
        if (connection_->lost())
            return false;
        const auto deadline = Clock::now() + ownershipBound;
        const auto time = serverTime(display, deadline);
        if (!time)
            return false;
        XSetSelectionOwner(display, clipboard_, window_, *time);
        if (XGetSelectionOwner(display, clipboard_) != window_)
            return false;
        stored_.clear();
        for (const auto& [type, data] : representations)
            stored_.emplace_back(XInternAtom(display, type.c_str(), False), data);
        storedNames_ = std::move(representations);
        owning_ = true;
        ownedSince_ = *time;
        // The write counts once its own change notice has been counted, so that a caller that
        // notes the count now sees it move only for later changes.
        waitFor(display, deadline, [&](const XEvent& event) {
            if (event.type != fixesEventBase_ + XFixesSelectionNotify)
                return false;
            const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            return notice.owner == window_ && notice.selection_timestamp == *time;
        });
        return true;
    }

    std::vector<PasteboardItem> read(Display* display)
    {
        if (connection_->lost())
            return {};
        const Window owner = XGetSelectionOwner(display, clipboard_);
        if (owner == None)
            return {};
        PasteboardItem item;
        if (owner == window_) {
            if (!owning_)
                return {};
            // Stored values are returned with the names they were written under.
            for (const auto& [type, data] : storedNames_)
                item.representations.emplace_back(type, data);
        } else {
            const auto deadline = Clock::now() + readAllBound;
            const auto targets = convert(display, targetsAtom_, deadline);
            if (!targets || targets->atoms.empty())
                return {};
            std::size_t examined = 0;
            for (const Atom target : targets->atoms) {
                if (++examined > maximumTargets || Clock::now() >= deadline)
                    break;
                const auto name = atomName(display, target);
                if (!name || isMetaTarget(*name) || hasType(item, *name))
                    continue;
                const auto value = convert(display, target, deadline);
                if (!value || value->format != 8 || value->type == incrAtom_)
                    continue;
                item.representations.emplace_back(*name, value->bytes);
            }
        }
        if (item.representations.empty())
            return {};
        return {item};
    }

private:
    explicit Owner(std::unique_ptr<X11Connection> connection) : connection_(std::move(connection))
    {
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0)
            return;
        connection_->surviveServerLoss();
        ready_ = connection_->use([this](Display* display, X11Connection::ErrorTrap& trap) {
            int errorBase = 0;
            if (!XFixesQueryExtension(display, &fixesEventBase_, &errorBase))
                return false;
            int major = 0, minor = 0;
            XFixesQueryVersion(display, &major, &minor);
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            attributes.event_mask = PropertyChangeMask;
            window_ = XCreateWindow(display, connection_->root(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                CWOverrideRedirect | CWEventMask, &attributes);
            clipboard_ = XInternAtom(display, "CLIPBOARD", False);
            targetsAtom_ = XInternAtom(display, "TARGETS", False);
            timestampAtom_ = XInternAtom(display, "TIMESTAMP", False);
            incrAtom_ = XInternAtom(display, "INCR", False);
            transferProperty_ = XInternAtom(display, "ORVANE_CLIPBOARD_TRANSFER", False);
            timeProperty_ = XInternAtom(display, "ORVANE_CLIPBOARD_TIME", False);
            XStoreName(display, window_, "orvane pasteboard");
            XFixesSelectSelectionInput(display, window_, clipboard_,
                XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask | XFixesSelectionClientCloseNotifyMask);
            long maximumRequest = XExtendedMaxRequestSize(display);
            if (maximumRequest == 0)
                maximumRequest = XMaxRequestSize(display);
            // A property change request carries 24 bytes besides its data.
            maximumServedBytes_ = static_cast<std::size_t>(maximumRequest) * 4 - 64;
            return window_ != None && trap.syncedWithoutErrors();
        });
    }

    void wake()
    {
        const std::uint64_t one = 1;
        if (write(wake_, &one, sizeof one) < 0) {
            // The counter is already non-zero: the thread wakes anyway.
        }
    }

    static bool hasType(const PasteboardItem& item, const std::string& type)
    {
        for (const auto& [existing, data] : item.representations) {
            if (existing == type)
                return true;
        }
        return false;
    }

    static std::optional<std::string> atomName(Display* display, Atom atom)
    {
        char* name = XGetAtomName(display, atom);
        if (!name)
            return std::nullopt;
        std::string text(name);
        XFree(name);
        return text;
    }

    // Handles every queued event, then waits for more until `matches` accepts one or the
    // deadline passes; every event is handled whether or not it matches.
    template <typename Matches> std::optional<XEvent> waitFor(Display* display, Clock::time_point deadline, Matches&& matches)
    {
        const int descriptor = ConnectionNumber(display);
        while (!connection_->lost()) {
            while (!connection_->lost() && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                handle(display, event);
                if (matches(event))
                    return event;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || connection_->lost())
                return std::nullopt;
            pollfd ready{descriptor, POLLIN, 0};
            poll(&ready, 1, static_cast<int>(left));
        }
        return std::nullopt;
    }

    void drainEvents(Display* display)
    {
        waitFor(display, Clock::now(), [](const XEvent&) { return false; });
    }

    // A server timestamp, from the notice of an empty append to our own window's property.
    std::optional<Time> serverTime(Display* display, Clock::time_point deadline)
    {
        XChangeProperty(display, window_, timeProperty_, XA_STRING, 8, PropModeAppend, nullptr, 0);
        const auto event = waitFor(display, deadline, [&](const XEvent& candidate) {
            return candidate.type == PropertyNotify && candidate.xproperty.window == window_ && candidate.xproperty.atom == timeProperty_;
        });
        if (!event)
            return std::nullopt;
        return event->xproperty.time;
    }

    std::optional<PropertyValue> convert(Display* display, Atom target, Clock::time_point deadline)
    {
        XDeleteProperty(display, window_, transferProperty_);
        XConvertSelection(display, clipboard_, target, transferProperty_, window_, CurrentTime);
        const auto replyDeadline = std::min(deadline, Clock::now() + selectionReplyBound);
        const auto event = waitFor(display, replyDeadline, [&](const XEvent& candidate) {
            return candidate.type == SelectionNotify && candidate.xselection.requestor == window_
                && candidate.xselection.selection == clipboard_ && candidate.xselection.target == target;
        });
        if (!event || event->xselection.property == None)
            return std::nullopt;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window_, transferProperty_, 0, maximumReadBytes / 4, True, AnyPropertyType, &type, &format, &count,
                &after, &data)
                != Success
            || type == None) {
            if (data)
                XFree(data);
            return std::nullopt;
        }
        PropertyValue value;
        value.type = type;
        value.format = format;
        if (data && after == 0) {
            if (format == 8) {
                value.bytes.assign(reinterpret_cast<const char*>(data), count);
            } else if (format == 32) {
                // Xlib hands 32-bit items out as longs.
                const auto* items = reinterpret_cast<const long*>(data);
                for (unsigned long index = 0; index < count; ++index)
                    value.atoms.push_back(static_cast<Atom>(items[index]));
            }
        }
        if (data)
            XFree(data);
        if (after != 0)
            return std::nullopt;
        return value;
    }

    void handle(Display* display, const XEvent& event)
    {
        if (event.type == fixesEventBase_ + XFixesSelectionNotify) {
            const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            if (notice.selection == clipboard_)
                ++changeCount_;
            return;
        }
        switch (event.type) {
        case SelectionClear:
            // A clear older than our latest ownership belongs to an earlier one.
            if (event.xselectionclear.selection == clipboard_ && event.xselectionclear.window == window_
                && event.xselectionclear.time >= ownedSince_) {
                owning_ = false;
                stored_.clear();
                storedNames_.clear();
            }
            break;
        case SelectionRequest:
            serve(display, event.xselectionrequest);
            break;
        default:
            break;
        }
    }

    void serve(Display* display, const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        // Obsolete requestors name no property: the target's name stands for it.
        const Atom property = request.property == None ? request.target : request.property;
        const bool current = owning_ && request.selection == clipboard_ && (request.time == CurrentTime || request.time >= ownedSince_);
        if (current) {
            if (request.target == targetsAtom_) {
                std::vector<long> atoms{static_cast<long>(targetsAtom_), static_cast<long>(timestampAtom_)};
                for (const auto& [target, data] : stored_)
                    atoms.push_back(static_cast<long>(target));
                XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
                reply.xselection.property = property;
            } else if (request.target == timestampAtom_) {
                const long time = static_cast<long>(ownedSince_);
                XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&time), 1);
                reply.xselection.property = property;
            } else {
                for (const auto& [target, data] : stored_) {
                    if (target != request.target || data.size() > maximumServedBytes_)
                        continue;
                    XChangeProperty(display, request.requestor, property, target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
                    reply.xselection.property = property;
                    break;
                }
            }
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    }

    std::unique_ptr<X11Connection> connection_;
    bool ready_ = false;
    int wake_ = -1;

    std::mutex queueLock_;
    std::deque<Work> queue_;
    bool stopping_ = false;

    std::atomic<std::int64_t> changeCount_{0};
    // Owner-thread state.
    Window window_ = None;
    int fixesEventBase_ = 0;
    Atom clipboard_ = None, targetsAtom_ = None, timestampAtom_ = None, incrAtom_ = None;
    Atom transferProperty_ = None, timeProperty_ = None;
    std::size_t maximumServedBytes_ = 0;
    bool owning_ = false;
    Time ownedSince_ = CurrentTime;
    std::vector<std::pair<Atom, std::string>> stored_;
    std::vector<std::pair<std::string, std::string>> storedNames_;
};

namespace {

// Waits (bounded) for a result computed on the owner thread; none when it did not come in
// time. The work keeps its own copy of what it needs, so a late result harms nobody.
template <typename Result, typename Enqueue, typename Work>
std::optional<Result> askOwner(Enqueue&& enqueue, Work work, std::chrono::milliseconds bound)
{
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    enqueue([promise, work = std::move(work)](X11Pasteboard::Owner& owner, Display* display) mutable {
        promise->set_value(work(owner, display));
    });
    if (future.wait_for(bound) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

} // namespace

std::unique_ptr<X11Pasteboard> X11Pasteboard::create()
{
    auto owner = Owner::open();
    if (!owner)
        return nullptr;
    return std::unique_ptr<X11Pasteboard>(new X11Pasteboard(std::move(owner)));
}

X11Pasteboard::X11Pasteboard(std::unique_ptr<Owner> owner) : owner_(std::move(owner))
{
    thread_ = std::thread([this] { owner_->run(); });
}

X11Pasteboard::~X11Pasteboard()
{
    owner_->stop();
    thread_.join();
}

std::vector<PasteboardItem> X11Pasteboard::items()
{
    auto enqueue = [this](Owner::Work work) { owner_->enqueue(std::move(work)); };
    return askOwner<std::vector<PasteboardItem>>(
        enqueue, [](Owner& owner, Display* display) { return owner.read(display); }, requestBound)
        .value_or(std::vector<PasteboardItem>{});
}

std::int64_t X11Pasteboard::changeCount()
{
    return owner_->changeCount();
}

std::int64_t X11Pasteboard::clearContents()
{
    auto enqueue = [this](Owner::Work work) { owner_->enqueue(std::move(work)); };
    askOwner<bool>(
        enqueue, [](Owner& owner, Display* display) { return owner.takeOwnership(display, {}); }, requestBound);
    return owner_->changeCount();
}

bool X11Pasteboard::setString(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> representations{{"UTF8_STRING", text}, {plainTextType, text}};
    if (auto latin1 = latin1Of(text))
        representations.emplace_back("STRING", std::move(*latin1));
    auto enqueue = [this](Owner::Work work) { owner_->enqueue(std::move(work)); };
    return askOwner<bool>(
        enqueue, [representations](Owner& owner, Display* display) { return owner.takeOwnership(display, representations); }, requestBound)
        .value_or(false);
}

bool X11Pasteboard::writeItems(const std::vector<PasteboardItem>& items)
{
    // The selection holds one item: the first representation of each type wins.
    std::vector<std::pair<std::string, std::string>> representations;
    for (const auto& item : items) {
        for (const auto& [type, data] : item.representations) {
            const bool known = std::any_of(representations.begin(), representations.end(),
                [&type = type](const auto& existing) { return existing.first == type; });
            if (!known && !type.empty() && !isMetaTarget(type))
                representations.emplace_back(type, data);
        }
    }
    auto enqueue = [this](Owner::Work work) { owner_->enqueue(std::move(work)); };
    return askOwner<bool>(
        enqueue, [representations](Owner& owner, Display* display) { return owner.takeOwnership(display, representations); }, requestBound)
        .value_or(false);
}

} // namespace orvane
