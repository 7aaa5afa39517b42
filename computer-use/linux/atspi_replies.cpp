#include "atspi_replies.hpp"

#include "glib_handles.hpp"

#include <string_view>

namespace orvane::AtspiReplies {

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
        const gchar* bus = nullptr;
        const gchar* path = nullptr;
        g_variant_get_child(list.get(), position, "(&s&o)", &bus, &path);
        if (!bus || !path || std::string_view(bus).empty() || std::string_view(path) == "/org/a11y/atspi/null")
            continue;
        references.push_back(Reference{bus, path});
    }
    return references;
}

} // namespace orvane::AtspiReplies
