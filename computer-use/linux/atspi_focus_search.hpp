#pragma once
// Finds an application's focused object when no focus event names it: breadth first through the
// showing objects of its active window (every window when none is active), one level of the tree
// at a time with all of a level's calls in flight together, so the search costs two round trips
// per level instead of two per object. Objects are visited in the same order as a one-by-one
// breadth-first walk, so the first focused object found is the same.
//
// Runs on the calling thread with a pipeline of its own.

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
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

    AtspiFocusSearch(GDBusConnection* connection, std::atomic<std::uint64_t>& callCounter, int callTimeoutMilliseconds);

    // The first object with the focused state within elementLimit visited objects and
    // boundMilliseconds; absent when there is none.
    std::optional<Found> run(const std::string& bus);

private:
    GDBusConnection* connection_;
    std::atomic<std::uint64_t>& callCounter_;
    int callTimeoutMilliseconds_;
};

} // namespace orvane
