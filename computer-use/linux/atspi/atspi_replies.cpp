#include "linux/atspi/atspi_replies.hpp"

#include "linux/atspi/atspi_names.hpp"
#include "linux/runtime/glib_handles.hpp"

#include <cstring>
#include <limits>
#include <string_view>

namespace orvane::AtspiReplies {

std::optional<Reference> reference(GVariant* reference)
{
    // Read member by member: parsing a format string costs more than the rest of a child list.
    if (!g_variant_is_of_type(reference, G_VARIANT_TYPE("(so)")))
        return std::nullopt;
    const OwnedVariant busValue(g_variant_get_child_value(reference, 0));
    const OwnedVariant pathValue(g_variant_get_child_value(reference, 1));
    const std::string_view bus = g_variant_get_string(busValue.get(), nullptr);
    const std::string_view path = g_variant_get_string(pathValue.get(), nullptr);
    if (bus.empty() || path == AtspiNames::nullPath)
        return std::nullopt;
    return Reference{std::string(bus), std::string(path)};
}

States statesFromWords(GVariant* words)
{
    States states;
    if (!g_variant_is_of_type(words, G_VARIANT_TYPE("au")))
        return states;
    gsize count = 0;
    const auto* bits = static_cast<const guint32*>(g_variant_get_fixed_array(words, &count, sizeof(guint32)));
    for (gsize word = 0; word < count && word < 2; ++word)
        states |= States(bits[word]) << (word * 32);
    return states;
}

States states(GVariant* reply)
{
    const OwnedVariant words(g_variant_get_child_value(reply, 0));
    return statesFromWords(words.get());
}

namespace {

constexpr std::string_view interfacePrefix = "org.a11y.atspi.";
constexpr std::string_view interfaceNames[] = {"Accessible", "Action", "Application", "Collection", "Component", "Document", "EditableText",
    "Hyperlink", "Hypertext", "Image", "Selection", "Table", "TableCell", "Text", "Value"};

// The interface's place in interfaceNames, or -1.
int interfaceIndex(std::string_view name)
{
    if (!name.starts_with(interfacePrefix))
        return -1;
    name.remove_prefix(interfacePrefix.size());
    for (std::size_t index = 0; index < std::size(interfaceNames); ++index) {
        if (interfaceNames[index] == name)
            return static_cast<int>(index);
    }
    return -1;
}

} // namespace

bool Interfaces::isKnown(std::string_view name)
{
    return interfaceIndex(name) >= 0;
}

bool Interfaces::contains(std::string_view name) const
{
    const int index = interfaceIndex(name);
    return index >= 0 && (bits_ & (1u << index));
}

void Interfaces::add(std::string_view name)
{
    if (const int index = interfaceIndex(name); index >= 0)
        bits_ |= 1u << index;
}

Interfaces interfaces(GVariant* reply)
{
    const OwnedVariant list(g_variant_get_child_value(reply, 0));
    return interfacesFromNames(list.get());
}

Interfaces interfacesFromNames(GVariant* names)
{
    Interfaces found;
    gsize count = 0;
    // Pointers into the list itself: no name is copied.
    const gchar** list = g_variant_get_strv(names, &count);
    for (gsize position = 0; position < count; ++position)
        found.add(list[position]);
    g_free(list);
    return found;
}

std::vector<std::string> localizedActionNames(GVariant* reply)
{
    if (!g_variant_is_of_type(reply, G_VARIANT_TYPE("(a(sss))")))
        return {};
    const OwnedVariant list(g_variant_get_child_value(reply, 0));
    const gsize count = g_variant_n_children(list.get());
    std::vector<std::string> names;
    names.reserve(count);
    for (gsize position = 0; position < count; ++position) {
        const OwnedVariant action(g_variant_get_child_value(list.get(), position));
        const OwnedVariant name(g_variant_get_child_value(action.get(), 0));
        names.emplace_back(g_variant_get_string(name.get(), nullptr));
    }
    return names;
}

std::string stringReply(GVariant* reply)
{
    if (!g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)")))
        return {};
    const OwnedVariant text(g_variant_get_child_value(reply, 0));
    return g_variant_get_string(text.get(), nullptr);
}

std::vector<Reference> children(GVariant* reply)
{
    const OwnedVariant list(g_variant_get_child_value(reply, 0));
    std::vector<Reference> references;
    const gsize count = g_variant_n_children(list.get());
    references.reserve(count);
    for (gsize position = 0; position < count; ++position) {
        const OwnedVariant child(g_variant_get_child_value(list.get(), position));
        if (auto found = reference(child.get()))
            references.push_back(std::move(*found));
    }
    return references;
}

std::optional<Reference> child(GVariant* reply)
{
    const OwnedVariant found(g_variant_get_child_value(reply, 0));
    return reference(found.get());
}

std::optional<Rect> extents(GVariant* reply)
{
    if (!g_variant_is_of_type(reply, G_VARIANT_TYPE("((iiii))")))
        return std::nullopt;
    // Four numbers of fixed size, in this machine's byte order.
    const OwnedVariant box(g_variant_get_child_value(reply, 0));
    gint32 values[4] = {};
    if (g_variant_get_size(box.get()) != sizeof values)
        return std::nullopt;
    std::memcpy(values, g_variant_get_data(box.get()), sizeof values);
    const auto [x, y, width, height] = values;
    constexpr gint32 nowhere = std::numeric_limits<gint32>::min();
    if (width < 0 || height < 0 || x == nowhere || y == nowhere)
        return std::nullopt;
    return Rect{{static_cast<double>(x), static_cast<double>(y)}, {static_cast<double>(width), static_cast<double>(height)}};
}

std::optional<std::int32_t> int32Property(GVariant* reply)
{
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    OwnedVariant value(boxed);
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT32))
        return std::nullopt;
    return g_variant_get_int32(value.get());
}

} // namespace orvane::AtspiReplies
