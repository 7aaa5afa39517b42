#include "atspi_reply_store.hpp"

#include "atspi_names.hpp"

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

// Appends `value` so that equal values of one type append equal bytes and unequal ones differ:
// numbers as their bytes, texts with their length, containers child by child. The value is
// walked as it stands; a tree-form argument is never serialised for it.
void appendValue(std::string& key, GVariant* value)
{
    const auto append = [&key](const auto& number) { key.append(reinterpret_cast<const char*>(&number), sizeof number); };
    switch (g_variant_classify(value)) {
    case G_VARIANT_CLASS_BOOLEAN:
        key += g_variant_get_boolean(value) ? '1' : '0';
        return;
    case G_VARIANT_CLASS_BYTE:
        key += static_cast<char>(g_variant_get_byte(value));
        return;
    case G_VARIANT_CLASS_INT16:
        append(g_variant_get_int16(value));
        return;
    case G_VARIANT_CLASS_UINT16:
        append(g_variant_get_uint16(value));
        return;
    case G_VARIANT_CLASS_INT32:
        append(g_variant_get_int32(value));
        return;
    case G_VARIANT_CLASS_UINT32:
        append(g_variant_get_uint32(value));
        return;
    case G_VARIANT_CLASS_INT64:
        append(g_variant_get_int64(value));
        return;
    case G_VARIANT_CLASS_UINT64:
        append(g_variant_get_uint64(value));
        return;
    case G_VARIANT_CLASS_HANDLE:
        append(g_variant_get_handle(value));
        return;
    case G_VARIANT_CLASS_DOUBLE:
        append(g_variant_get_double(value));
        return;
    case G_VARIANT_CLASS_STRING:
    case G_VARIANT_CLASS_OBJECT_PATH:
    case G_VARIANT_CLASS_SIGNATURE: {
        gsize length = 0;
        const gchar* text = g_variant_get_string(value, &length);
        append(static_cast<std::uint64_t>(length));
        key.append(text, length);
        return;
    }
    case G_VARIANT_CLASS_VARIANT: {
        OwnedVariant held(g_variant_get_variant(value));
        key += g_variant_get_type_string(held.get());
        key += '\0';
        appendValue(key, held.get());
        return;
    }
    default: {
        // Maybe, array, tuple or dictionary entry: the number of children, then each child.
        const gsize count = g_variant_n_children(value);
        append(static_cast<std::uint64_t>(count));
        for (gsize position = 0; position < count; ++position) {
            OwnedVariant child(g_variant_get_child_value(value, position));
            appendValue(key, child.get());
        }
        return;
    }
    }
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
        appendValue(key, arguments);
    }
    return key;
}

void AtspiReplyStore::record(std::string key, OwnedVariant reply)
{
    if (reply)
        replies_.insert_or_assign(std::move(key), std::move(reply));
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
    // A key starts with the object's own key: bus and path, each ended by a line feed.
    const auto busEnd = key.find('\n');
    const auto pathEnd = busEnd == std::string_view::npos ? busEnd : key.find('\n', busEnd + 1);
    if (pathEnd == std::string_view::npos)
        return {};
    const auto object = interfacesByObject_.find(key.substr(0, pathEnd));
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
