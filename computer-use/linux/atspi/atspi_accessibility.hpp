#pragma once
// The accessibility service on Linux: AT-SPI2 over its D-Bus protocol, translated into the
// system's vocabulary (roles through AtspiRoleTable, "AXTitle" from the accessible name,
// "AXValue" from the Text, Value or checked state, "AXPosition"/"AXSize" from Component
// extents in screen coordinates, actions mapped to "AXPress"/"AXShowMenu"/...). Text ranges
// count UTF-16 units.
//
// Focus: "AXFocusedUIElement" answers the object that last announced focus in the application
// (AtspiFocusTracker, events delivered on the main loop's thread) while it still holds the
// FOCUSED state, else the first FOCUSED object of a bounded walk of the active window (whose
// answer stands for focusSearchLifetimeMilliseconds unless a focus event arrives).
//
// Windows: with a window server, "AXWindowNumber" is the managed window that uniquely matches
// the accessibility window (process, then title, then frame), and element-at-point hit-tests
// the front-most managed window under the point. A top-level filler or panel that a managed
// window shows is a window too (GTK 4 exports its file chooser dialog so). The application's
// focused window is the one that holds the window server's keyboard focus when the server tells
// (toolkits' ACTIVE states lag or are missing for dialogs), else its ACTIVE window. GTK 4 on X11 cannot know where its windows
// are and reports every extent relative to its window (the window itself at 0,0); such windows
// are recognised (at 0,0 while their managed window of the same size is elsewhere) and their
// extents, and those of their elements, are moved by the managed window's client-area origin.
// GTK 3 and Chromium report their windows' frames including the window manager's decoration.
// Toolkits export no action that raises a window, so with a window activation service a
// window that has a number offers "AXRaise", which raises its managed window through the window
// manager without activating the application.
//
// Manual accessibility: setting "AXManualAccessibility" or "AXEnhancedUserInterface" to true on
// an application element sets "IsEnabled" and "ScreenReaderEnabled" of org.a11y.Status on the
// session bus (harmless, honoured by some toolkits). Current Chromium builds its tree only when
// started with --force-renderer-accessibility; a skeleton tree is reported as it is.
//
// Threads and connections. Requests arrive on any number of request threads; the provider's
// main thread runs the global default main context.
// - The accessibility bus connection is private to the service. Whichever request thread first
//   needs it opens it (connectLock_ lets one thread connect at a time, without holding lock_);
//   every request thread then sends its calls on it, each holding its own reference, so a
//   connection replaced after it closed stays alive for the calls still using it. GDBus's
//   worker thread does the I/O. Blocking calls wait on the calling thread.
// - Pipelined calls (the prefetch, the focus search) go over a DBusSocket of their own, used by
//   one thread at a time: a socket to the bus lent by the service (which keeps one idle socket
//   for the next taker).
// - The focus event subscriptions on that connection (AtspiFocusTracker) call back on the global
//   default main context, i.e. on the main thread; their record has its own lock.
// - The session bus connection is GIO's shared one, used from request threads only for short
//   calls: the accessibility bus address and org.a11y.Status.
// Every call is bounded by callTimeoutMilliseconds (or a shorter messaging timeout), so a dead
// or hung application yields absent values within that bound. An application that left a read
// unanswered within it is held back (unansweredHoldMilliseconds): its further calls, blocking or
// pipelined, fail at once, so a request pays one bound for a hung application instead of one per
// call. Reads never throw. The
// service's shared state (the connection, the idle bus socket, the bus-name → pid, toolkit,
// timeout caches, the retained prefetches) is guarded by lock_, which is never held across a
// D-Bus call; the published prefetch and the read scope, the windows' places and the focus
// searches each by their own type's lock (AtspiReplyCache, AtspiWindowPlacements,
// AtspiFocusedElement), never held across a call either.
//
// The parts, one concern each: every call it sends is described in AtspiCalls and read through
// AtspiObject (its AtspiObject::Channel); the read scope and the published prefetch are
// AtspiReplyCache; windows' places and numbers are AtspiWindowPlacements, the focused object
// AtspiFocusedElement, hit-testing AtspiHitTest and the rows of long containers AtspiRowSearch.
// This service translates between them and the system's vocabulary.
//
// Speed: a read is one D-Bus round trip, so before a window is rendered prefetchSubtree() fetches
// the subtree's replies in bulk and pipelined (AtspiSubtreePrefetch) and publishes them; while
// the returned lease lives, a read whose exact call was prefetched is answered from there, so the
// answers are the ones the application gives, only sooner. Inside a read scope
// (beginReadScope()), the opening thread's getter replies are kept and repeated getters answered
// from them; any other method (a write or an action) forgets them. The scope also remembers each
// object's role, states and interfaces, from which most attributes are translated, once read: they
// answer while the prefetch they were read under is still the published one (or none was), and
// are forgotten with the replies. The focused-object search sends a tree level's calls together
// (AtspiFocusSearch), and preloadElements() reads a few objects' common facts together into the
// open read scope (AtspiReadPreload). A prefetch starts from the application's previous one:
// what an object that announced no change since (AtspiChangeJournal) replied is used again, its
// frame and states excepted, for retainedPrefetchLifetimeMilliseconds. A web engine's frames are
// used again too while nothing of the application announced a change and a sample of them is
// where it was (AtspiSubtreePrefetch::framesToSample); Gecko's objects that hold a document are
// asked for their children every time, as it replaces a document without a word.

#include "linux/atspi/atspi_change_journal.hpp"
#include "linux/atspi/atspi_focus_tracker.hpp"
#include "linux/atspi/atspi_focused_element.hpp"
#include "linux/atspi/atspi_object.hpp"
#include "linux/atspi/atspi_reply_cache.hpp"
#include "linux/atspi/atspi_reply_store.hpp"
#include "linux/atspi/atspi_role_table.hpp"
#include "linux/atspi/atspi_subtree_prefetch.hpp"
#include "linux/atspi/atspi_toolkit_profile.hpp"
#include "linux/atspi/atspi_visibility.hpp"
#include "linux/atspi/atspi_window_placements.hpp"
#include "linux/dbus/dbus_socket.hpp"
#include "linux/runtime/glib_handles.hpp"
#include "linux/dbus/dbus_call_tally.hpp"
#include "platform/accessibility_service.hpp"
#include "platform/application_activation.hpp"
#include "platform/call_counter.hpp"
#include "platform/window_server.hpp"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace orvane {

class AtspiAccessibility final : public AccessibilityService, private AtspiObject::Channel {
public:
    static constexpr int callTimeoutMilliseconds = 500;
    static constexpr int connectTimeoutMilliseconds = 1000;
    // GTK 4 emits a button's "clicked" 250 ms after the button is activated (it shows the
    // button pressed meanwhile), also when an assistive technology activates it. "AXPress" on
    // such a button returns this long after the application answered, so that the reads that
    // follow see what the press did.
    static constexpr int deferredButtonActivationMilliseconds = 270;
    // A search for an application's focused object (when no focus event names it) stands for this
    // long unless a focus event arrives meanwhile; what it found must still be focused. An
    // action's effect check reads the focused object every few tens of milliseconds, and a search
    // of a window without a focused object asks every showing object each time.
    static constexpr int focusSearchLifetimeMilliseconds = 250;
    // A prefetch reuses what the previous one of the same application read, of every object
    // that announced no change since, until the oldest reply is this old; then everything is read
    // again. It bounds how long an object a toolkit changed without saying so can look as it was.
    static constexpr int retainedPrefetchLifetimeMilliseconds = 5000;
    // Applications whose last prefetch is kept; the one read longest ago goes first.
    static constexpr std::size_t retainedPrefetchLimit = 8;
    // Hit-testing descends at most this many levels below the window.
    static constexpr int hitTestDepthLimit = 64;
    // Windows' places on the screen are asked again after this long.
    static constexpr int windowPlacementLifetimeMilliseconds = 500;
    // Elements whose window was found by walking up; the record starts over beyond this.
    static constexpr std::size_t elementWindowRecordLimit = 20000;
    // A window showing an unfinished document (AtspiToolkitProfile::showsUnfinishedDocuments) is
    // fetched again every poll interval until the document is finished, for at most the bound; a
    // document that stayed unfinished that long is not waited for again.
    // A process younger than this that has not registered an accessibility application yet may
    // still be registering (toolkits register a while after their first window shows): it is
    // asked again every registrationPollMilliseconds until it registers or grows older.
    static constexpr int registrationGraceMilliseconds = 5000;
    static constexpr int registrationPollMilliseconds = 100;
    // An application that left a read unanswered within its bound is asked nothing more for this
    // long, within the request (beginRequest() forgets it): its calls fail at once, and a call after
    // that asks it again. While its process is stopped it is asked nothing at all, and once the
    // process is continued it is asked at once.
    static constexpr int unansweredHoldMilliseconds = 2000;
    // After an unanswered read, the bound of the read of the application root's name that tells
    // whether the application answers at all: long enough for a busy application on a loaded
    // machine (GTK 4 took over a second for it at a load average of 30), so that a hung one costs
    // a request this and one call's bound; a stopped one is told by its process state at once.
    static constexpr int livenessProbeMilliseconds = 3000;
    static constexpr int unfinishedDocumentBoundMilliseconds = 2000;
    static constexpr int unfinishedDocumentPollMilliseconds = 100;

    // "AXRows" answers every child of a table, list, outline or browser with at most this many
    // children. Beyond that it answers only the rows that show in the container within its window
    // (at most this many, VisibleRowSearch), read by index without asking for the others: a
    // container of 100,000 rows costs about what its visible rows cost.
    //
    // Such a long container's children are never listed (GetChildren), on any path: Chromium reaches
    // each child by index at a cost that grows with the index, so listing 100,000 rows keeps the
    // browser busy, answering nothing, for many minutes. "AXChildren" of a long container fails, the
    // focus search does not look below it, and a point over it is hit-tested by a row search
    // instead of the application's own hit test (which in Chromium looks at every row).
    static constexpr int rowListLimit = 64;

    // Benchmarks and tests compare renderings with and without the prefetch.
    enum class PrefetchMode { enabled, disabled };

    // Without a window server, windows have no number, elements are hit-tested in the active
    // window and window-relative extents are reported as they are.
    // Without an activation service, windows offer no "AXRaise". Every D-Bus call the service
    // sends on behalf of a request is counted on `callCounter` when there is one (the calls that
    // set up a connection are not).
    explicit AtspiAccessibility(PrefetchMode prefetchMode = PrefetchMode::enabled, WindowServer* windowServer = nullptr,
        ApplicationActivation* activation = nullptr, CallCounter* callCounter = nullptr);
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility&) = delete;
    AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

    Element applicationElement(std::int32_t pid) override;
    Element systemWideElement() override;
    AccessibilityReply<std::int32_t> pid(const Element& element) override;
    AccessibilityReply<AccessibilityValue> copyAttributeValue(const Element& element, std::string_view name) override;
    AccessibilityReply<std::vector<std::string>> copyAttributeNames(const Element& element) override;
    AccessibilityReply<std::vector<std::string>> copyActionNames(const Element& element) override;
    AccessibilityReply<bool> isAttributeSettable(const Element& element, std::string_view name) override;
    AccessibilityResult setAttributeValue(const Element& element, std::string_view name, const AccessibilityValue& value) override;
    AccessibilityResult performAction(const Element& element, std::string_view name) override;
    AccessibilityReply<Element> copyElementAtPosition(const Element& systemWide, Point point) override;
    // Text GetOffsetAtPoint, in screen coordinates.
    AccessibilityReply<AccessibilityRange> copyRangeForPosition(const Element& element, Point point) override;
    AccessibilityResult setMessagingTimeout(const Element& element, double timeoutSeconds) override;
    bool isProcessTrusted() override;
    // Registered when the registry lists an application of the pid, not registered when it
    // answers without one (and every listed application's process is known), else unknown. A young
    // process is waited for while it may still be registering (registrationGraceMilliseconds).
    AccessibilityRegistration applicationRegistration(std::int32_t pid) override;
    // Unanswered or stopped while one of the pid's applications is held back and the bus still
    // knows it (the bus daemon is asked, never the application); answering otherwise.
    ApplicationResponse applicationResponse(std::int32_t pid) override;
    void beginRequest() override;
    std::unique_ptr<AccessibilityPrefetch> prefetchSubtree(const Element& root, const SubtreePrefetchLimits& limits) override;
    std::unique_ptr<AccessibilityReadScope> beginReadScope() override;
    void preloadElements(const ElementList& elements) override;
    // From the change journal: the events the application sends on the accessibility bus.
    std::optional<std::uint64_t> announcementPosition(std::int32_t pid) override;
    bool waitForAnnouncement(std::int32_t pid, std::uint64_t position, std::chrono::milliseconds bound) override;

    // The vocabulary's action name for an AT-SPI action name ("click" → "AXPress").
    static std::string actionName(std::string_view atspiName);
    // Whether an action whose localised name is this must be named by GetName: unless the
    // localised name already maps to "AXPress" or "AXShowMenu".
    static bool needsActionName(std::string_view localizedName);
    // Whether "AXValue" of an object with this role is its Text contents.
    static bool valueComesFromText(std::string_view role);
    // Whether an object with this role answers "AXURL" from its Hyperlink. Chromium gives every
    // web object a Hyperlink, but only links and documents name a place.
    static bool hasURL(std::string_view role);

    // Whether an object with this role answers "AXRows": tables, lists, outlines and browsers.
    static bool hasRows(std::string_view role);
    // Whether an object with this role and this many children is a long container of rows.
    static bool isLongContainer(std::string_view role, std::int32_t childCount);
    // A new connection of its own to the session's accessibility bus, or null when there is none.
    static OwnedObject<GDBusConnection> openAccessibilityBus();
    // The accessibility bus's address, as the session bus tells it.
    static std::optional<std::string> accessibilityBusAddress();

    // D-Bus method calls sent so far, blocking and pipelined.
    std::uint64_t dbusCallCount() const { return callCount_.total(); }
    // Focus events received so far (tests wait for them).
    std::uint64_t focusEventCount() const { return focusTracker_.eventCount(); }

private:
    using Object = AtspiObject;
    class BusSocketLease;
    // The element applicationElement(pid) gives for each pid registered on the accessibility
    // bus, in the registry's order, from one listing of the registry.
    std::vector<Element> applicationElements();
    // AtspiObject::Channel: the reads of every object.
    AtspiReplyCache& replyCache() override { return replyCache_; }
    OwnedVariant send(const std::string& bus, const std::string& path, const AtspiCalls::Request& request) override;
    // What may be sent to the application (AtspiToolkitProfile::unnamed() while it does not say).
    AtspiToolkitProfile profileOf(const std::string& busName) override;
    using WindowPlacement = AtspiWindowPlacements::WindowPlacement;
    using PlacementRefresh = AtspiWindowPlacements::PlacementRefresh;
    // The managed window that "AXRaise" raises: a window element's number, with an activation service.
    std::optional<std::uint32_t> raisableWindow(Object& object);
    AccessibilityReply<AccessibilityValue> focusedElement(const std::string& busName);
    std::optional<Element> searchFocused(const std::string& busName);
    AccessibilityReply<AccessibilityValue> rowsOf(Object& container);
    AccessibilityResult setSelected(Object& object, bool selected);
    AccessibilityResult setSelectedTextRange(Object& object, const AccessibilityValue& value);
    // A reference to the open accessibility bus connection, connecting first when there is none
    // or it closed.
    OwnedObject<GDBusConnection> connection();
    // A socket to the accessibility bus for pipelined calls, lent to one thread at a time: the idle
    // one when it is still open, else a new one; null when there is no bus.
    std::unique_ptr<DBusSocket> takeBusSocket();
    // Keeps a socket for the next taker unless it broke or another is kept already.
    void giveBackBusSocket(std::unique_ptr<DBusSocket> socket);
    // Sets "IsEnabled" and "ScreenReaderEnabled" of org.a11y.Status on the session bus (each
    // call bounded by callTimeoutMilliseconds); answers whether both were set.
    bool announceAssistiveTechnology();
    std::optional<std::int32_t> pidOfBus(const std::string& busName);
    // applicationRegistration() as the registry answers this moment.
    AccessibilityRegistration registrationNow(std::int32_t pid);
    // What may be asked of the application, by its toolkit's name and version (read once per bus
    // name); absent while the application does not name it.
    std::optional<AtspiToolkitProfile> toolkitOf(const std::string& busName);
    // The children of a Gecko object that show (AtspiGeckoTree::showsChild).
    ElementList shownGeckoChildren(Object& parent, ElementList children);
    // Whether a Gecko object is a document or lies in one.
    bool isInDocument(Object& object);
    // The text a Gecko paragraph or section shows itself, and whether it holds child objects.
    struct TextBlock {
        std::string text;
        bool holdsObjects = false;
    };
    std::optional<TextBlock> textBlockOf(Object& object);
    // The first unfinished document a prefetch of the window at `path` holds, not waited for before.
    std::optional<std::string> unfinishedDocumentIn(const AtspiReplyStore& store, const std::string& bus, const std::string& path);
    // The children that show (AtspiVisibility).
    ElementList shownChildren(const std::string& busName, AtspiVisibility::Parent parent, ElementList children);
    // The accessible name, absent when it is only the widget's class name.
    std::optional<std::string> nameOf(const Object& object);
    // The name of the item chosen in a combo box: the selected child of its own Selection, else of
    // its first child list or menu.
    std::optional<std::string> chosenItemName(const Object& comboBox);
    // Whether a prefetch of the application is kept (of any age).
    bool keepsPrefetchOf(const std::string& bus);
    // What the application's last prefetch read, with the objects that announced a change since,
    // while the oldest reply it may hold (read at `firstReadAt`) is recent enough to be used again.
    std::optional<AtspiSubtreePrefetch::Retained> retainedPrefetch(const std::string& bus, std::chrono::steady_clock::time_point now,
        std::chrono::steady_clock::time_point* firstReadAt = nullptr);
    int timeoutFor(const std::string& busName);
    // Whether the application on this bus answers a plain read of its root within
    // livenessProbeMilliseconds.
    bool answersLivenessProbe(const std::string& busName);
    // Whether calls to the application on this bus fail at once (unansweredHoldMilliseconds).
    bool isHeldBack(const std::string& busName);
    // Holds the application back after a read it left unanswered within its bound; lets it go
    // after any answer.
    void noteUnanswered(const std::string& busName);
    void noteAnswered(const std::string& busName);

    std::mutex lock_;
    // Serialises connecting and the focus tracker's start and stop; never held with lock_ waiting on it.
    std::mutex connectLock_;
    OwnedObject<GDBusConnection> connection_;
    // The address connection_ was opened with.
    std::string busAddress_;
    // The socket to that bus no pipelined read is using.
    std::unique_ptr<DBusSocket> idleBusSocket_;
    std::map<std::string, std::int32_t> pidsByBus_;
    std::map<std::string, AtspiToolkitProfile> toolkitsByBus_;
    std::map<std::string, int> timeoutsByBus_;
    // Applications held back, by bus name: when their call went unanswered and whether their
    // process was stopped then.
    struct Unanswered {
        std::chrono::steady_clock::time_point at;
        bool stopped = false;
    };
    std::map<std::string, Unanswered> unansweredByBus_;
    WindowServer* const windowServer_;
    ApplicationActivation* const activation_;
    AtspiFocusTracker focusTracker_;
    AtspiChangeJournal changeJournal_;
    // The places of the applications' windows.
    AtspiWindowPlacements windows_;
    // The applications' focused objects (after focusTracker_ and windows_, which it reads).
    AtspiFocusedElement focus_;
    // Gecko objects known to lie in a document (true) or outside any (false).
    std::map<std::pair<std::string, std::string>, bool> inDocument_;
    // Documents that stayed unfinished for unfinishedDocumentBoundMilliseconds.
    std::set<std::pair<std::string, std::string>> documentsWaitedFor_;
    const PrefetchMode prefetchMode_;
    // Each application's last prefetch, with the journal's position before it was read and when
    // the oldest of its replies was read (a reply used again keeps its age).
    struct RetainedPrefetch {
        std::shared_ptr<const AtspiReplyStore> replies;
        std::uint64_t position = 0;
        std::chrono::steady_clock::time_point firstReadAt;
    };
    std::map<std::string, RetainedPrefetch> retainedByBus_;
    // The published prefetch and the read scope, with their own lock.
    AtspiReplyCache replyCache_;
    DBusCallTally callCount_;
};

} // namespace orvane
