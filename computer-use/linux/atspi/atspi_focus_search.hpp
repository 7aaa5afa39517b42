#pragma once
// Finds an application's focused object when no focus event names it: breadth first through the
// showing (or, for GTK 4, visible) objects of its active window (every window when none is active), one level of the tree
// at a time with all of a level's calls in flight together, so the search costs two round trips
// per level instead of two per object. Objects are visited in the same order as a one-by-one
// breadth-first walk, so the first focused object found is the same. The children of a long
// container of rows are not listed (AtspiAccessibility::rowListLimit): a focused row there is
// known from focus events only.
//
// Replies the caller already holds (a prefetch of the window, a read scope) are used instead of
// asking again.
//
// Runs on the calling thread with a pipeline of its own, on the caller's socket to the bus.

#include "linux/atspi/atspi_calls.hpp"
#include "linux/dbus/dbus_socket.hpp"
#include "linux/runtime/glib_handles.hpp"
#include "linux/dbus/dbus_call_tally.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvane {

class AtspiFocusSearch {
public:
    static constexpr int elementLimit = 600;
    static constexpr int boundMilliseconds = 1500;

    struct Found {
        std::string bus;
        std::string path;
    };

    // A reply already held for a call on an object, or null.
    using HeldReply = std::function<OwnedVariant(const std::string& bus, const std::string& path, const AtspiCalls::Request& request)>;

    AtspiFocusSearch(DBusSocket& socket, DBusCallTally& callCounter, int callTimeoutMilliseconds, HeldReply held = {});

    // Which objects the search goes down through: those that show, or, where the toolkit keeps
    // the showing state only for windows (GTK 4), those that are visible.
    enum class Descent {
        throughShowing,
        throughVisible,
    };

    // The first object with the focused state within elementLimit visited objects and
    // boundMilliseconds; absent when there is none.
    std::optional<Found> run(const std::string& bus, Descent descent = Descent::throughShowing);

private:
    DBusSocket& socket_;
    DBusCallTally& callCounter_;
    int callTimeoutMilliseconds_;
    HeldReply held_;
};

} // namespace orvane
