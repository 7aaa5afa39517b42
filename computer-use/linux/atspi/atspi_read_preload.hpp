#pragma once
// Reads a few objects' common facts together into a read scope, so that the reads which follow
// are answered from it: an action's effect check reads about twenty attributes of three objects
// every 20 ms, and one by one each is a round trip.
//
// Per object: role, states, interfaces, name, child count and frame; then, as their replies
// arrive, the children of an object with few of them (a long container's children are never
// listed, AtspiAccessibility::rowListLimit), the text of a text object, a value's current value,
// and for an application root its windows' roles and states (what its focused window is read
// from), for any other object its children's states and frames (whether they show). Replies are
// kept under the key of their call, so a read answered from the scope is the very reply the live
// call gives; a failed call is kept nowhere and asked again when read.
//
// Runs on the calling thread with a pipeline of its own, on the caller's socket to the bus.

#include "linux/atspi/atspi_replies.hpp"
#include "linux/atspi/atspi_reply_store.hpp"
#include "linux/dbus/dbus_socket.hpp"
#include "linux/dbus/dbus_call_tally.hpp"

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace orvane {

class AtspiReadPreload {
public:
    // The reads give up after this long; what has not arrived is read live.
    static constexpr int boundMilliseconds = 500;

    AtspiReadPreload(DBusSocket& bus, DBusCallTally& callCounter, int callTimeoutMilliseconds);

    // Answers the buses of the objects that left a call unanswered for its whole timeout.
    std::set<std::string> run(const std::vector<AtspiReplies::Reference>& objects, AtspiReplyStore& scope);

private:
    DBusSocket& bus_;
    DBusCallTally& callCounter_;
    int callTimeoutMilliseconds_;
};

} // namespace orvane
