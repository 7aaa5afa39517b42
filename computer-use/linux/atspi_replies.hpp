#pragma once
// Reading the replies of AT-SPI calls that several readers share: state sets and child lists.

#include <gio/gio.h>

#include <bitset>
#include <string>
#include <vector>

namespace orvane::AtspiReplies {

using States = std::bitset<64>;

// An object named in a reply: its bus and its path.
struct Reference {
    std::string bus;
    std::string path;
};

// The two 32-bit words of a state set ("au").
States statesFromWords(GVariant* words);
// The reply of GetState, "(au)".
States states(GVariant* reply);
// The reply of GetChildren, "(a(so))", without null references.
std::vector<Reference> children(GVariant* reply);

} // namespace orvane::AtspiReplies
