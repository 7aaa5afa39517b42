#pragma once
// Owning wrappers for the GLib and GIO handles the Linux backend holds: each releases its
// handle exactly once, when the wrapper goes. Values, no thread rules of their own (GVariant
// and GObject reference counts are atomic).

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace orvane {

struct VariantRelease {
    void operator()(GVariant* value) const
    {
        if (value)
            g_variant_unref(value);
    }
};
// Holds one full reference to a GVariant.
using OwnedVariant = std::unique_ptr<GVariant, VariantRelease>;

// Takes ownership of a reply or a floating value (a floating one is sunk first).
inline OwnedVariant ownedVariant(GVariant* value)
{
    return OwnedVariant(value ? g_variant_ref_sink(value) : nullptr);
}

// A new reference to a value somebody else keeps.
inline OwnedVariant sharedVariant(GVariant* value)
{
    return OwnedVariant(value ? g_variant_ref(value) : nullptr);
}

struct ObjectRelease {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename Type> using OwnedObject = std::unique_ptr<Type, ObjectRelease>;

struct MainContextRelease {
    void operator()(GMainContext* context) const
    {
        if (context)
            g_main_context_unref(context);
    }
};
using OwnedMainContext = std::unique_ptr<GMainContext, MainContextRelease>;

struct KeyFileRelease {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using OwnedKeyFile = std::unique_ptr<GKeyFile, KeyFileRelease>;

struct CharsRelease {
    void operator()(gchar* text) const { g_free(text); }
};
using OwnedChars = std::unique_ptr<gchar, CharsRelease>;

} // namespace orvane
