#include "linux/atspi/atspi_calls.hpp"

#include <string_view>

namespace orvane::AtspiCalls {

namespace {

// AT-SPI coordinate type: screen.
constexpr guint32 screenCoordinates = 0;

struct SharedProperty {
    const char* name;
    OwnedVariant arguments;
};

// The arguments of the Get of an Accessible property read of every object, made once. They stay in
// tree form, whose children the store key and the encoder reach without a copy.
GVariant* sharedAccessibleProperty(std::string_view name)
{
    static const SharedProperty shared[] = {
        {"Name", ownedVariant(g_variant_new("(ss)", accessibleInterface, "Name"))},
        {"Description", ownedVariant(g_variant_new("(ss)", accessibleInterface, "Description"))},
        {"ChildCount", ownedVariant(g_variant_new("(ss)", accessibleInterface, "ChildCount"))},
        {"Parent", ownedVariant(g_variant_new("(ss)", accessibleInterface, "Parent"))},
    };
    for (const auto& made : shared) {
        if (made.name == name)
            return made.arguments.get();
    }
    return nullptr;
}

Request made(const Signature& call, GVariant* arguments)
{
    return {&call, ownedVariant(arguments)};
}

Request shared(const Signature& call, GVariant* arguments)
{
    return {&call, sharedVariant(arguments)};
}

} // namespace

namespace Decode {

std::optional<AtspiRole> role(GVariant* reply)
{
    if (!g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)")))
        return std::nullopt;
    guint32 role = 0;
    g_variant_get(reply, "(u)", &role);
    return static_cast<AtspiRole>(role);
}

std::optional<std::int32_t> integer(GVariant* reply)
{
    if (!g_variant_is_of_type(reply, G_VARIANT_TYPE("(i)")))
        return std::nullopt;
    gint32 value = 0;
    g_variant_get(reply, "(i)", &value);
    return value;
}

bool confirmation(GVariant* reply)
{
    if (!g_variant_is_of_type(reply, G_VARIANT_TYPE("(b)")))
        return false;
    gboolean done = FALSE;
    g_variant_get(reply, "(b)", &done);
    return done;
}

std::optional<std::pair<std::int32_t, std::int32_t>> range(GVariant* reply)
{
    if (!g_variant_is_of_type(reply, G_VARIANT_TYPE("(ii)")))
        return std::nullopt;
    gint32 start = 0, end = 0;
    g_variant_get(reply, "(ii)", &start, &end);
    return std::pair{start, end};
}

std::map<std::string, std::string> attributes(GVariant* reply)
{
    std::map<std::string, std::string> values;
    if (!g_variant_is_of_type(reply, G_VARIANT_TYPE("(a{ss})")))
        return values;
    GVariantIter* iterator = nullptr;
    const gchar* key = nullptr;
    const gchar* value = nullptr;
    g_variant_get(reply, "(a{ss})", &iterator);
    while (g_variant_iter_loop(iterator, "{&s&s}", &key, &value))
        values[key] = value;
    g_variant_iter_free(iterator);
    return values;
}

OwnedVariant property(GVariant* reply)
{
    if (!g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)")))
        return nullptr;
    const OwnedVariant boxed(g_variant_get_child_value(reply, 0));
    return OwnedVariant(g_variant_get_variant(boxed.get()));
}

bool none(GVariant* reply)
{
    return reply != nullptr;
}

} // namespace Decode

Request request(const Signature& call)
{
    return {&call, nullptr};
}

Request indexed(const Signature& call, std::int32_t index)
{
    return made(call, g_variant_new("(i)", index));
}

Request screenExtents()
{
    static const OwnedVariant arguments = ownedVariant(g_variant_new("(u)", screenCoordinates));
    return shared(getExtents, arguments.get());
}

Request accessibleAtPoint(std::int32_t x, std::int32_t y)
{
    return made(getAccessibleAtPoint, g_variant_new("(iiu)", x, y, screenCoordinates));
}

Request offsetAtPoint(std::int32_t x, std::int32_t y)
{
    return made(getOffsetAtPoint, g_variant_new("(iiu)", x, y, screenCoordinates));
}

Request wholeText()
{
    static const OwnedVariant arguments = ownedVariant(g_variant_new("(ii)", 0, -1));
    return shared(getText, arguments.get());
}

Request firstURI()
{
    return made(getURI, g_variant_new("(i)", 0));
}

Request addedSelection(std::int32_t start, std::int32_t end)
{
    return made(addSelection, g_variant_new("(ii)", start, end));
}

Request firstSelectionSet(std::int32_t start, std::int32_t end)
{
    return made(setSelection, g_variant_new("(iii)", 0, start, end));
}

Request textContents(const std::string& text)
{
    return made(setTextContents, g_variant_new("(s)", text.c_str()));
}

Request property(const char* interface, const char* name)
{
    if (std::string_view(interface) == accessibleInterface)
        return accessibleProperty(name);
    return made(getProperty, g_variant_new("(ss)", interface, name));
}

Request accessibleProperty(const char* name)
{
    if (auto* arguments = sharedAccessibleProperty(name))
        return shared(getProperty, arguments);
    return made(getProperty, g_variant_new("(ss)", accessibleInterface, name));
}

Request accessibleProperties()
{
    return made(getAllProperties, g_variant_new("(s)", accessibleInterface));
}

Request propertySet(const char* interface, const char* name, GVariant* value)
{
    return made(setProperty, g_variant_new("(ssv)", interface, name, value));
}

} // namespace orvane::AtspiCalls
