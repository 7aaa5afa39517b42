#include "linux/atspi/atspi_reply_store.hpp"

#include "linux/atspi/atspi_names.hpp"
#include "linux/dbus/dbus_wire.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace orvane {

namespace {

using AtspiNames::accessibleInterface;
using AtspiNames::propertiesInterface;

void appendObjectKey(std::string& key, std::string_view bus, std::string_view path)
{
    key += bus;
    key += '\n';
    key += path;
}

std::string objectKey(std::string_view bus, std::string_view path)
{
    std::string key;
    appendObjectKey(key, bus, path);
    return key;
}

// A key's first fields: bus, path, interface and method, each ended by a line feed (an object's
// record has the first two only, the last unended).
std::array<std::string_view, 4> keyFields(std::string_view key)
{
    std::array<std::string_view, 4> fields;
    for (auto& field : fields) {
        const auto end = key.find('\n');
        field = key.substr(0, end);
        if (end == std::string_view::npos)
            break;
        key.remove_prefix(end + 1);
    }
    return fields;
}

// The AT-SPI interface a call addresses: the interface itself, or for a property read the
// interface named in its first argument.
std::string addressedInterface(std::string_view interface, GVariant* arguments)
{
    if (interface != propertiesInterface)
        return std::string(interface);
    if (!arguments || !g_variant_is_of_type(arguments, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(arguments) < 1)
        return {};
    OwnedVariant first(g_variant_get_child_value(arguments, 0));
    return g_variant_is_of_type(first.get(), G_VARIANT_TYPE_STRING) ? std::string(g_variant_get_string(first.get(), nullptr)) : std::string();
}

} // namespace

std::string AtspiReplyStore::key(std::string_view bus, std::string_view path, std::string_view interface, std::string_view method,
    GVariant* arguments)
{
    std::string key;
    // Most keys fit at once: the key is made for every call a store might answer.
    key.reserve(bus.size() + path.size() + interface.size() + method.size() + 48);
    appendObjectKey(key, bus, path);
    key += '\n';
    key += interface;
    key += '\n';
    key += method;
    key += '\n';
    if (arguments) {
        key += g_variant_get_type_string(arguments);
        key += '\n';
        // The values as the call carries them: equal whether the arguments are held as pieces
        // or serialised, and never serialised for this.
        thread_local std::vector<std::uint8_t> values;
        values.clear();
        if (!DBusWire::appendValues(values, arguments)) {
            // Such arguments cannot be sent at all; their own bytes still tell them apart.
            const auto* bytes = static_cast<const std::uint8_t*>(g_variant_get_data(arguments));
            values.assign(bytes, bytes + g_variant_get_size(arguments));
        }
        key.append(values.begin(), values.end());
    }
    return key;
}

void AtspiReplyStore::record(std::string key, OwnedVariant reply)
{
    if (reply)
        replies_.insert_or_assign(std::move(key), std::move(reply));
}

void AtspiReplyStore::forget(std::string_view key)
{
    if (auto found = replies_.find(key); found != replies_.end())
        replies_.erase(found);
}

void AtspiReplyStore::keepOnly(const std::function<bool(std::string_view bus, std::string_view path, std::string_view method)>& keep)
{
    std::vector<KeyedBy<OwnedVariant>::iterator> droppedReplies;
    for (auto entry = replies_.begin(); entry != replies_.end(); ++entry) {
        const auto fields = keyFields(entry->first);
        if (!keep(fields[0], fields[1], fields[3]))
            droppedReplies.push_back(entry);
    }
    std::vector<KeyedBy<AtspiReplies::Interfaces>::iterator> droppedInterfaces;
    for (auto entry = interfacesByObject_.begin(); entry != interfacesByObject_.end(); ++entry) {
        const auto fields = keyFields(entry->first);
        if (!keep(fields[0], fields[1], {}))
            droppedInterfaces.push_back(entry);
    }
    for (const auto& entry : droppedReplies)
        replies_.erase(entry);
    for (const auto& entry : droppedInterfaces)
        interfacesByObject_.erase(entry);
}

std::vector<std::string> AtspiReplyStore::pathsAnswering(std::string_view bus, std::string_view method) const
{
    std::vector<std::string> paths;
    for (const auto& [key, reply] : replies_) {
        const auto fields = keyFields(key);
        if (fields[0] == bus && fields[3] == method)
            paths.emplace_back(fields[1]);
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

void AtspiReplyStore::clear()
{
    replies_.clear();
    interfacesByObject_.clear();
}

void AtspiReplyStore::recordInterfaces(std::string_view bus, std::string_view path, AtspiReplies::Interfaces interfaces)
{
    interfacesByObject_.insert_or_assign(objectKey(bus, path), interfaces);
}

AtspiReplyStore::Lookup AtspiReplyStore::lookup(std::string_view bus, std::string_view path, std::string_view interface,
    std::string_view method, GVariant* arguments) const
{
    return lookup(key(bus, path, interface, method, arguments), interface, arguments);
}

AtspiReplyStore::Lookup AtspiReplyStore::lookup(std::string_view key, std::string_view interface, GVariant* arguments) const
{
    if (auto found = replies_.find(key); found != replies_.end())
        return {Outcome::answered, sharedVariant(found->second.get())};
    if (interfacesByObject_.empty())
        return {};
    // A key starts with the object's own key: its bus and path.
    const auto fields = keyFields(key);
    if (fields[2].empty())
        return {};
    const auto object = interfacesByObject_.find(key.substr(0, fields[0].size() + 1 + fields[1].size()));
    if (object == interfacesByObject_.end())
        return {};
    const auto addressed = addressedInterface(interface, arguments);
    // Only an interface the record can tell about is refused.
    if (addressed.empty() || addressed == accessibleInterface || !AtspiReplies::Interfaces::isKnown(addressed)
        || object->second.contains(addressed))
        return {};
    return {Outcome::failed, nullptr};
}

} // namespace orvane
