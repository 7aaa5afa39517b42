#pragma once
// Fetches, before a window is rendered, the replies its rendering will ask for, in as few
// round trips as the tree allows: the application's bulk cache (org.a11y.atspi.Cache GetItems)
// gives role, states, name, description, interfaces and the child structure of the objects it
// holds, and every remaining per-object read is sent pipelined (many calls in flight, their
// replies collected as they come). The walk is driven by the replies: an object's own reads are
// sent as soon as its role and interfaces are known, its children visited as soon as they are,
// so the only waits are one round trip per level the cache does not describe.
//
// The bulk cache is used only where it is trustworthy. Its values are read from the objects
// when GetItems is answered, but the set of objects it holds can be stale or partial (GTK4 holds
// only objects already touched). So an object missing from the cache is read live, and children come from
// the cache only when the cache holds exactly the parent's child count of children at indexes
// 0 to count - 1 and none of them is defunct; otherwise GetChildren is sent.
//
// The walk is bounded by the renderer's limits: depth, and a budget of objects (twice the
// rendered element limit, because anonymous containers are flattened without a line).
// Whatever was not fetched is read live later, so a partial prefetch changes only the speed.
//
// Only toolkits known to take them get either (AtspiToolkitProfile). Web engines do not: asking for an application's address switches its ATK bridge's bulk
// cache on, and the bridge then walks the whole tree there and then, child by child. Web content
// can hold a table of 100,000 rows, and Chromium reaches a child by index at a cost that grows
// with the index, so that walk keeps it from answering anything for many minutes. Other toolkits
// keep such containers out of the walk (GTK's tree views manage their descendants) or list only
// what shows (GTK4).
//
// Runs on the calling thread with a pipeline of its own, on the caller's socket to the bus; the
// result is a store the caller publishes read-only.

#include "linux/atspi/atspi_change_journal.hpp"
#include "linux/atspi/atspi_reply_store.hpp"
#include "linux/atspi/atspi_toolkit_profile.hpp"
#include "linux/dbus/dbus_socket.hpp"
#include "linux/dbus/dbus_call_tally.hpp"
#include "platform/accessibility_service.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class AtspiSubtreePrefetch {
public:
    // The whole prefetch gives up after this long (plus at most one call's own timeout); what
    // was fetched by then is kept.
    static constexpr int prefetchBoundMilliseconds = 3000;
    static constexpr int objectBudgetPerRenderedElement = 2;

    AtspiSubtreePrefetch(DBusSocket& bus, DBusCallTally& callCounter, int callTimeoutMilliseconds);

    // What an earlier prefetch of the same application read, to be used again as far as
    // reuseOf() allows: the replies of objects that announced no change since (AtspiChangeJournal).
    struct Retained {
        std::shared_ptr<const AtspiReplyStore> replies;
        AtspiChangeJournal::Paths changedPaths;
        // The toolkit announces when an object starts or stops showing (GTK does; web engines do
        // not: an element scrolled out of view stops showing silently).
        bool showingAnnounced = false;
        // The toolkit announces every other change of state (web engines do, which screen readers
        // rely on; GTK leaves some focus changes of a text view unsaid). Rendering reads no
        // showing state, so a web page's kept states stand whole.
        bool statesAnnounced = false;
        // Inside its documents the toolkit announces every change of state a rendering reads but
        // the loss of focus (Gecko). Outside them, and of the documents themselves, showing and
        // active change unsaid (a tab switched, the menu bar shown, the window deactivated).
        bool documentStatesAnnounced = false;
        // The toolkit moves what shows without a word (web content scrolls, reflows, its window
        // moves), but when it moves anything of a document it moves much of it. Where nothing
        // announced a change, a sample of the kept frames (framesStand()) is read again instead
        // of every frame, and when the sample is where it was, every frame stands.
        bool framesSampled = false;
        // Set by run() from the sample: the kept frames of objects that announced nothing stand.
        bool framesStand = false;
        // Nobody else holds the replies: the new prefetch is made of them, in place, and what may
        // not stand is dropped first. Objects that stand whole (announced nothing, and their frame,
        // states and children stand) are then only passed through to their children.
        bool exclusive = false;
        // The toolkit announces a document replacing another (AtspiToolkitProfile); otherwise
        // the children of an object that held a document are asked again.
        bool documentSwapsAnnounced = true;
    };

    enum class Reuse {
        none,
        // A walk may go on from the earlier reply, but the reply is asked again.
        walkOnly,
        whole,
    };
    // How far an earlier prefetch's reply to `method` of an object stands for a new one. Nothing
    // of an object that announced a change does. Frames of what shows are read again: they change
    // without a word (a window moves, a view scrolls). So are states of what shows, unless the
    // toolkit announces them (statesAnnounced): GTK's text views lose their focus unsaid when the
    // window does; inside a document, those of objects that did not hold the focus where the
    // toolkit announces the rest there (documentStatesAnnounced). Frames and states of objects that do not show are kept where the toolkit
    // announces their showing again (showingAnnounced). The children of an object that held a
    // document are asked again unless the toolkit announces a document replacing another.
    // Where an object lies, as far as the walk knows: below a document (not the document itself).
    enum class Place {
        insideDocument,
        other,
    };
    static Reuse reuseOf(const Retained& retained, std::string_view bus, std::string_view path, std::string_view method,
        Place place = Place::other);

    // Frames read again to judge whether the kept ones stand (Retained::framesSampled): the walk's
    // root and at most this many others, spread over the kept frames in path order.
    static constexpr std::size_t sampledFrameCount = 16;
    // The paths of the frames sampled: the root first, then `count` of `kept` (sorted paths) at
    // even steps, the first and the last among them.
    static std::vector<std::string> framesToSample(const std::string& root, const std::vector<std::string>& kept, std::size_t count);

    // `toolkit` says which calls the application may be sent (the bulk cache only where it takes
    // it), and which of its objects do not show (AtspiVisibility): below one whose states say so,
    // nothing is read, as the reader leaves it out of its parent's children. With `retained`, the
    // bulk cache is not asked for.
    std::shared_ptr<const AtspiReplyStore> run(const std::string& bus, const std::string& path, const SubtreePrefetchLimits& limits,
        const AtspiToolkitProfile& toolkit, const Retained* retained = nullptr);

private:
    // Reads the sampled frames again, all together; whether each answered as it was kept.
    bool framesStand(const std::string& bus, const std::string& path, const Retained& retained);

    // The caller's socket to the accessibility bus.
    DBusSocket& bus_;
    DBusCallTally& callCounter_;
    int callTimeoutMilliseconds_;
};

} // namespace orvane
