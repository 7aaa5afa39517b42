#pragma once
// Reading the replies of AT-SPI calls that several readers share: state sets, child lists,
// extents and integer properties.

#include "platform/geometry.hpp"

#include <gio/gio.h>

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::AtspiReplies {

using States = std::bitset<64>;

// An object named in a reply: its bus and its path.
struct Reference {
    std::string bus;
    std::string path;
};

// A "(so)" reference; absent for the null path or an empty bus name, which mark "no object".
std::optional<Reference> reference(GVariant* reference);
// The two 32-bit words of a state set ("au"); no states for a value of another type.
States statesFromWords(GVariant* words);
// The reply of GetState, "(au)".
States states(GVariant* reply);
// The AT-SPI interfaces (org.a11y.atspi.Accessible, ...Text, ...Value and the others AT-SPI
// defines) an object implements; any other name is never contained.
class Interfaces {
public:
    // Whether `name` is one of the interfaces this set can hold.
    static bool isKnown(std::string_view name);
    bool contains(std::string_view name) const;
    void add(std::string_view name);

private:
    std::uint32_t bits_ = 0;
};
// The reply of GetInterfaces, "(as)".
Interfaces interfaces(GVariant* reply);
// A list of interface names, "as".
Interfaces interfacesFromNames(GVariant* names);
// The reply of GetChildren, "(a(so))", without null references.
std::vector<Reference> children(GVariant* reply);
// The reply of GetChildAtIndex, "((so))"; absent for the null reference.
std::optional<Reference> child(GVariant* reply);
// The reply of GetExtents, "((iiii))"; absent when the toolkit says it has no place to give: a
// negative size, or the lowest integer as a coordinate (GTK 3's answer for a widget that is not
// on screen, such as the items of a closed menu).
std::optional<Rect> extents(GVariant* reply);
// The reply of GetActions, "(a(sss))": each action's localised name, in order (none for a reply
// of another type).
std::vector<std::string> localizedActionNames(GVariant* reply);
// A reply holding one string, "(s)" (empty for a reply of another type).
std::string stringReply(GVariant* reply);
// The reply of a property Get, "(v)", holding a 32-bit integer (ChildCount); absent otherwise.
std::optional<std::int32_t> int32Property(GVariant* reply);

} // namespace orvane::AtspiReplies
