#include "linux/x11/x11_event_poster.hpp"

#include "linux/x11/x11_connection.hpp"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cmath>

namespace orvane {

namespace K = X11KeySymbols;

namespace {

int rounded(double coordinate)
{
    return static_cast<int>(std::lround(coordinate));
}

K::ModifierSet heldModifiers(const std::multiset<std::uint16_t>& heldKeys)
{
    K::ModifierSet held = 0;
    for (const auto key : heldKeys) {
        if (const auto modifier = K::modifierForVirtualKey(key))
            held |= static_cast<K::ModifierSet>(*modifier);
    }
    return held;
}

unsigned modifierKeycode(Display* display, K::ModifierKey key)
{
    return XKeysymToKeycode(display, K::keysymForModifier(key));
}

// Presses (or releases) through XTest the modifier keys of a set.
void fakeModifiers(Display* display, K::ModifierSet modifiers, bool press)
{
    for (const auto key : K::allModifierKeys) {
        if (K::contains(modifiers, key)) {
            if (const unsigned keycode = modifierKeycode(display, key))
                XTestFakeKeyEvent(display, keycode, press ? True : False, CurrentTime);
        }
    }
}

// The window's deepest mapped descendant that contains a root point, and the point in its
// coordinates.
struct WindowPoint {
    Window window = None;
    int x = 0;
    int y = 0;
};

WindowPoint deepestWindowAt(Display* display, Window root, Window window, Point location, int maximumDepth)
{
    WindowPoint found{window, 0, 0};
    Window child = None;
    if (!XTranslateCoordinates(display, root, window, rounded(location.x), rounded(location.y), &found.x, &found.y, &child))
        return found;
    for (int depth = 0; child != None && depth < maximumDepth; ++depth) {
        int x = 0, y = 0;
        Window next = None;
        if (!XTranslateCoordinates(display, found.window, child, found.x, found.y, &x, &y, &next))
            break;
        found = {child, x, y};
        child = next;
    }
    return found;
}

unsigned pointerStateOf(const InputEvent& event, const K::PointerStep& step)
{
    unsigned state = K::stateMaskForModifiers(K::modifiersForFlags(event.flags));
    if (step.action == K::PointerAction::release)
        state |= K::stateMaskForButton(step.button);
    if (event.mouseType == MouseEventType::leftMouseDragged)
        state |= Button1Mask;
    return state;
}

} // namespace

struct X11EventPoster::Private {
    // The key that types a keysym, mapping a spare keycode to it when no key produces it.
    // `spare` says the key ignores Shift.
    struct Key {
        unsigned keycode = 0;
        bool shift = false;
        bool spare = false;
    };

    static void refreshMapping(X11EventPoster& poster, Display* display)
    {
        const auto now = Clock::now();
        if (!poster.mapping_.keysyms.empty() && now - poster.mappingReadAt_ < keyboardMappingLifetime)
            return;
        int minimum = 0, maximum = 0, perKeycode = 0;
        XDisplayKeycodes(display, &minimum, &maximum);
        const int count = maximum - minimum + 1;
        if (count <= 0)
            return;
        KeySym* keysyms = XGetKeyboardMapping(display, static_cast<KeyCode>(minimum), count, &perKeycode);
        if (!keysyms || perKeycode <= 0) {
            if (keysyms)
                XFree(keysyms);
            return;
        }
        K::KeyboardMapping mapping;
        mapping.minimumKeycode = static_cast<unsigned>(minimum);
        mapping.keysymsPerKeycode = static_cast<unsigned>(perKeycode);
        mapping.keysyms.assign(keysyms, keysyms + static_cast<std::size_t>(count) * perKeycode);
        XFree(keysyms);
        poster.mapping_ = std::move(mapping);
        poster.mappingReadAt_ = now;
    }

    static void setMappingEntry(X11EventPoster& poster, unsigned keycode, std::uint32_t keysym)
    {
        auto& mapping = poster.mapping_;
        for (unsigned index = 0; index < mapping.keysymsPerKeycode; ++index) {
            const std::size_t position = static_cast<std::size_t>(keycode - mapping.minimumKeycode) * mapping.keysymsPerKeycode + index;
            if (position < mapping.keysyms.size())
                mapping.keysyms[position] = index < 2 ? keysym : NoSymbol;
        }
    }

    static std::optional<Key> keyFor(X11EventPoster& poster, Display* display, std::uint32_t keysym)
    {
        refreshMapping(poster, display);
        if (const auto choice = K::keyProducing(poster.mapping_, keysym)) {
            auto spare = poster.spares_.find(choice->keycode);
            if (spare == poster.spares_.end())
                return Key{choice->keycode, choice->shift, false};
            spare->second.lastUse = Clock::now();
            return Key{choice->keycode, false, true};
        }
        // A free spare keycode first, else the one used longest ago, once its last character
        // has had time to be read.
        std::optional<unsigned> keycode;
        for (const unsigned candidate : K::spareKeycodes(poster.mapping_)) {
            if (!poster.spares_.contains(candidate)) {
                keycode = candidate;
                break;
            }
        }
        if (!keycode) {
            auto oldest = poster.spares_.end();
            for (auto spare = poster.spares_.begin(); spare != poster.spares_.end(); ++spare) {
                if (oldest == poster.spares_.end() || spare->second.lastUse < oldest->second.lastUse)
                    oldest = spare;
            }
            if (oldest == poster.spares_.end())
                return std::nullopt;
            const auto reusable = oldest->second.lastUse + spareKeycodeReuseDelay;
            if (Clock::now() < reusable)
                std::this_thread::sleep_until(reusable);
            keycode = oldest->first;
        }
        KeySym keysyms[2] = {keysym, keysym};
        XChangeKeyboardMapping(display, static_cast<int>(*keycode), 2, keysyms, 1);
        XSync(display, False);
        setMappingEntry(poster, *keycode, keysym);
        poster.spares_[*keycode] = Spare{keysym, Clock::now()};
        return Key{*keycode, false, true};
    }

    static void restoreSpares(X11EventPoster& poster, Display* display)
    {
        for (const auto& [keycode, spare] : poster.spares_) {
            KeySym empty = NoSymbol;
            XChangeKeyboardMapping(display, static_cast<int>(keycode), 1, &empty, 1);
            setMappingEntry(poster, keycode, NoSymbol);
        }
        poster.spares_.clear();
        XSync(display, False);
    }

    // Types code points through XTest; answers whether a spare keycode was used.
    static bool typeGlobally(X11EventPoster& poster, Display* display, const std::u32string& codePoints)
    {
        bool usedSpare = false;
        const unsigned shiftKeycode = modifierKeycode(display, K::ModifierKey::shift);
        for (const char32_t codePoint : codePoints) {
            const auto keysym = K::keysymForCodePoint(codePoint);
            if (!keysym)
                continue;
            const auto key = keyFor(poster, display, *keysym);
            if (!key)
                continue;
            usedSpare = usedSpare || key->spare;
            const bool shiftHeld = K::contains(heldModifiers(poster.heldModifierKeys_), K::ModifierKey::shift);
            const bool toggleShift = !key->spare && key->shift != shiftHeld && shiftKeycode != 0;
            if (toggleShift)
                XTestFakeKeyEvent(display, shiftKeycode, key->shift ? True : False, CurrentTime);
            XTestFakeKeyEvent(display, key->keycode, True, CurrentTime);
            XTestFakeKeyEvent(display, key->keycode, False, CurrentTime);
            if (toggleShift)
                XTestFakeKeyEvent(display, shiftKeycode, shiftHeld ? True : False, CurrentTime);
        }
        return usedSpare;
    }

    static XEvent keyEvent(Display* display, Window root, Window window, bool press, unsigned keycode, unsigned state)
    {
        XEvent event{};
        XKeyEvent& key = event.xkey;
        key.type = press ? KeyPress : KeyRelease;
        key.display = display;
        key.window = window;
        key.root = root;
        key.subwindow = None;
        key.time = CurrentTime;
        key.x = key.y = key.x_root = key.y_root = 1;
        key.same_screen = True;
        key.keycode = keycode;
        key.state = state;
        return event;
    }

    // The fields motion and button events share.
    template <typename PointerEvent>
    static void fillPointerEvent(PointerEvent& event, int type, Display* display, Window root, const WindowPoint& target, Point location,
        unsigned state)
    {
        event.type = type;
        event.display = display;
        event.window = target.window;
        event.root = root;
        event.time = CurrentTime;
        event.x = target.x;
        event.y = target.y;
        event.x_root = rounded(location.x);
        event.y_root = rounded(location.y);
        event.state = state;
        event.same_screen = True;
    }

    static XEvent pointerEvent(Display* display, Window root, const WindowPoint& target, Point location, int type, unsigned button,
        unsigned state)
    {
        XEvent event{};
        if (type == MotionNotify) {
            fillPointerEvent(event.xmotion, type, display, root, target, location, state);
            event.xmotion.is_hint = NotifyNormal;
        } else {
            fillPointerEvent(event.xbutton, type, display, root, target, location, state);
            event.xbutton.button = button;
        }
        return event;
    }
};

std::unique_ptr<X11EventPoster> X11EventPoster::create()
{
    auto connection = X11Connection::open();
    if (!connection)
        return nullptr;
    const bool hasTest = connection->use([](Display* display, X11Connection::ErrorTrap&) {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        return XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) == True;
    });
    if (!hasTest)
        return nullptr;
    return std::unique_ptr<X11EventPoster>(new X11EventPoster(std::move(connection)));
}

X11EventPoster::X11EventPoster(std::unique_ptr<X11Connection> connection) : connection_(std::move(connection))
{
    connection_->surviveServerLoss();
    connection_->use([](Display* display, X11Connection::ErrorTrap&) {
        // Fake input should not be swallowed by a grab another client forgot.
        XTestGrabControl(display, True);
    });
    restorer_ = std::thread([this] { restoreWhenIdle(); });
}

X11EventPoster::~X11EventPoster()
{
    {
        std::lock_guard guard(restoreLock_);
        stopping_ = true;
    }
    restoreWake_.notify_all();
    restorer_.join();
    if (!connection_->lost()) {
        connection_->use([this](Display* display, X11Connection::ErrorTrap&) {
            if (!connection_->lost())
                Private::restoreSpares(*this, display);
        });
    }
}

void X11EventPoster::restoreWhenIdle()
{
    std::unique_lock lock(restoreLock_);
    while (!stopping_) {
        if (!restorePending_) {
            restoreWake_.wait(lock);
            continue;
        }
        lock.unlock();
        // The time of the latest use decides; typing may still be going on.
        std::optional<Clock::time_point> restoreAt = connection_->use([this](Display* display, X11Connection::ErrorTrap&) {
            std::optional<Clock::time_point> latest;
            for (const auto& [keycode, spare] : spares_) {
                if (!latest || spare.lastUse > *latest)
                    latest = spare.lastUse;
            }
            if (!latest || connection_->lost())
                return std::optional<Clock::time_point>{};
            if (Clock::now() >= *latest + spareKeycodeRestoreDelay) {
                Private::restoreSpares(*this, display);
                return std::optional<Clock::time_point>{};
            }
            return std::optional<Clock::time_point>{*latest + spareKeycodeRestoreDelay};
        });
        lock.lock();
        if (!restoreAt) {
            restorePending_ = false;
            continue;
        }
        restoreWake_.wait_until(lock, *restoreAt, [this] { return stopping_; });
    }
}

bool X11EventPoster::connectionLost() const
{
    return connection_->lost();
}

std::optional<EventSource> X11EventPoster::createSource(EventSourceState state)
{
    return EventSource{state};
}

std::optional<InputEvent> X11EventPoster::createMouseEvent(const std::optional<EventSource>& source, int mouseType, Point location,
    int mouseButton)
{
    return InputEvent::mouse(source, mouseType, location, mouseButton);
}

std::optional<InputEvent> X11EventPoster::createKeyboardEvent(const std::optional<EventSource>& source, std::uint16_t virtualKey, bool keyDown)
{
    return InputEvent::keyboard(source, virtualKey, keyDown);
}

std::optional<InputEvent> X11EventPoster::createScrollWheelEvent(const std::optional<EventSource>& source, ScrollEventUnit unit,
    int wheelCount, std::int32_t wheel1, std::int32_t wheel2, std::int32_t wheel3)
{
    return InputEvent::scrollWheel(source, unit, wheelCount, wheel1, wheel2, wheel3);
}

void X11EventPoster::post(const InputEvent& event)
{
    if (connection_->lost())
        return;
    const bool usedSpare = connection_->use([&](Display* display, X11Connection::ErrorTrap&) {
        if (connection_->lost())
            return false;
        bool spare = false;
        const K::ModifierSet held = heldModifiers(heldModifierKeys_);
        const K::ModifierSet extra = static_cast<K::ModifierSet>(K::modifiersForFlags(event.flags) & ~held);
        switch (event.kind) {
        case InputEvent::Kind::mouse: {
            const auto step = K::pointerStep(event.mouseType, event.mouseButton);
            if (!step)
                return false;
            fakeModifiers(display, extra, true);
            XTestFakeMotionEvent(display, -1, rounded(event.location.x), rounded(event.location.y), CurrentTime);
            if (step->action != K::PointerAction::move)
                XTestFakeButtonEvent(display, step->button, step->action == K::PointerAction::press ? True : False, CurrentTime);
            fakeModifiers(display, extra, false);
            break;
        }
        case InputEvent::Kind::scrollWheel:
            fakeModifiers(display, extra, true);
            XTestFakeMotionEvent(display, -1, rounded(event.location.x), rounded(event.location.y), CurrentTime);
            for (const auto& clicks : K::wheelClicks(event.wheel1, event.wheel2)) {
                for (std::uint32_t click = 0; click < clicks.count; ++click) {
                    XTestFakeButtonEvent(display, clicks.button, True, CurrentTime);
                    XTestFakeButtonEvent(display, clicks.button, False, CurrentTime);
                }
            }
            fakeModifiers(display, extra, false);
            break;
        case InputEvent::Kind::keyboard: {
            if (!event.unicodeString.empty()) {
                // The whole character is typed on key down; key up has nothing left to do.
                if (event.keyDown)
                    spare = Private::typeGlobally(*this, display, K::codePointsFromUtf16(event.unicodeString, pendingHighSurrogate_));
                break;
            }
            if (const auto modifier = K::modifierForVirtualKey(event.virtualKey)) {
                if (event.keyDown) {
                    heldModifierKeys_.insert(event.virtualKey);
                } else if (auto found = heldModifierKeys_.find(event.virtualKey); found != heldModifierKeys_.end()) {
                    heldModifierKeys_.erase(found);
                }
                const K::ModifierSet after = heldModifiers(heldModifierKeys_);
                if (K::contains(held, *modifier) != K::contains(after, *modifier))
                    fakeModifiers(display, static_cast<K::ModifierSet>(*modifier), K::contains(after, *modifier));
                break;
            }
            const auto keysym = K::keysymForVirtualKey(event.virtualKey);
            if (!keysym)
                break;
            const auto key = Private::keyFor(*this, display, *keysym);
            if (!key)
                break;
            spare = key->spare;
            fakeModifiers(display, extra, true);
            XTestFakeKeyEvent(display, key->keycode, event.keyDown ? True : False, CurrentTime);
            fakeModifiers(display, extra, false);
            break;
        }
        }
        XSync(display, False);
        return spare;
    });
    if (usedSpare) {
        {
            std::lock_guard guard(restoreLock_);
            restorePending_ = true;
        }
        restoreWake_.notify_all();
    }
}

void X11EventPoster::postToPid(std::int32_t pid, const InputEvent& event)
{
    if (connection_->lost())
        return;
    Window window = static_cast<Window>(event.integerField(EventField::windowUnderMousePointer));
    if (window == None)
        window = static_cast<Window>(event.integerField(EventField::windowUnderMousePointerThatCanHandleThisEvent));
    if (window == None)
        return;
    const bool usedSpare = connection_->use([&](Display* display, X11Connection::ErrorTrap& trap) {
        if (connection_->lost())
            return false;
        // Only the named process's own window is addressed.
        const auto owner = X11WindowProperties::cardinal(display, window, "_NET_WM_PID");
        if (!trap.syncedWithoutErrors() || (owner && static_cast<std::int32_t>(*owner) != pid))
            return false;
        const Window root = connection_->root();
        const unsigned modifierState = K::stateMaskForModifiers(K::modifiersForFlags(event.flags));
        bool spare = false;
        switch (event.kind) {
        case InputEvent::Kind::mouse: {
            const auto step = K::pointerStep(event.mouseType, event.mouseButton);
            if (!step)
                return false;
            const auto target = deepestWindowAt(display, root, window, event.location, maximumWindowDepth);
            const unsigned state = pointerStateOf(event, *step);
            if (step->action == K::PointerAction::move) {
                XEvent motion = Private::pointerEvent(display, root, target, event.location, MotionNotify, 0, state);
                XSendEvent(display, target.window, True, PointerMotionMask, &motion);
            } else {
                const bool press = step->action == K::PointerAction::press;
                XEvent button
                    = Private::pointerEvent(display, root, target, event.location, press ? ButtonPress : ButtonRelease, step->button, state);
                XSendEvent(display, target.window, True, press ? ButtonPressMask : ButtonReleaseMask, &button);
            }
            break;
        }
        case InputEvent::Kind::scrollWheel: {
            const auto target = deepestWindowAt(display, root, window, event.location, maximumWindowDepth);
            for (const auto& clicks : K::wheelClicks(event.wheel1, event.wheel2)) {
                for (std::uint32_t click = 0; click < clicks.count; ++click) {
                    XEvent press = Private::pointerEvent(display, root, target, event.location, ButtonPress, clicks.button, modifierState);
                    XSendEvent(display, target.window, True, ButtonPressMask, &press);
                    XEvent release = Private::pointerEvent(display, root, target, event.location, ButtonRelease, clicks.button,
                        modifierState | K::stateMaskForButton(clicks.button));
                    XSendEvent(display, target.window, True, ButtonReleaseMask, &release);
                }
            }
            break;
        }
        case InputEvent::Kind::keyboard: {
            const auto send = [&](bool press, unsigned keycode, unsigned state) {
                XEvent key = Private::keyEvent(display, root, window, press, keycode, state);
                XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, &key);
            };
            if (!event.unicodeString.empty()) {
                if (!event.keyDown)
                    break;
                // Only a process in the middle of a surrogate pair keeps an entry.
                auto& pending = pendingHighSurrogateByPid_[pid];
                const auto codePoints = K::codePointsFromUtf16(event.unicodeString, pending);
                if (!pending)
                    pendingHighSurrogateByPid_.erase(pid);
                for (const char32_t codePoint : codePoints) {
                    const auto keysym = K::keysymForCodePoint(codePoint);
                    const auto key = keysym ? Private::keyFor(*this, display, *keysym) : std::nullopt;
                    if (!key)
                        continue;
                    spare = spare || key->spare;
                    const unsigned state = modifierState | (key->shift ? ShiftMask : 0u);
                    send(true, key->keycode, state);
                    send(false, key->keycode, state);
                }
                break;
            }
            if (const auto modifier = K::modifierForVirtualKey(event.virtualKey)) {
                if (const unsigned keycode = modifierKeycode(display, *modifier))
                    send(event.keyDown, keycode, modifierState);
                break;
            }
            const auto keysym = K::keysymForVirtualKey(event.virtualKey);
            const auto key = keysym ? Private::keyFor(*this, display, *keysym) : std::nullopt;
            if (!key)
                break;
            spare = key->spare;
            send(event.keyDown, key->keycode, modifierState);
            break;
        }
        }
        XSync(display, False);
        return spare;
    });
    if (usedSpare) {
        {
            std::lock_guard guard(restoreLock_);
            restorePending_ = true;
        }
        restoreWake_.notify_all();
    }
}

} // namespace orvane
