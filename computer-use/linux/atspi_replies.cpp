#include "atspi_replies.hpp"

#include "glib_handles.hpp"

#include <limits>
#include <string_view>

namespace orvane::AtspiReplies {

std::optional<Reference> reference(GVariant* reference)
{
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    g_variant_get(reference, "(&s&o)", &bus, &path);
    if (!bus || !path || std::string_view(bus).empty() || std::string_view(path) == "/org/a11y/atspi/null")
        return std::nullopt;
    return Reference{bus, path};
}

States statesFromWords(GVariant* words)
{
    States states;
    const gsize count = g_variant_n_children(words);
    for (gsize word = 0; word < count && word < 2; ++word) {
        guint32 bits = 0;
        g_variant_get_child(words, word, "u", &bits);
        for (int bit = 0; bit < 32; ++bit) {
            if (bits & (1u << bit))
                states.set(word * 32 + static_cast<std::size_t>(bit));
        }
    }
    return states;
}

States states(GVariant* reply)
{
    const OwnedVariant words(g_variant_get_child_value(reply, 0));
    return statesFromWords(words.get());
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
    gint32 x = 0, y = 0, width = 0, height = 0;
    g_variant_get(reply, "((iiii))", &x, &y, &width, &height);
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
