#include "linux/permissions/linux_permission_settings.hpp"

#include "linux/runtime/glib_handles.hpp"

#include <gio/gio.h>

namespace orvane::LinuxPermissionSettings {

namespace {

const char* const interfaceSchema = "org.gnome.desktop.interface";
const char* const toolkitAccessibilityKey = "toolkit-accessibility";
const char* const settingsProgram = "gnome-control-center";
const char* const accessibilityPanel = "universal-access";

struct SchemaRelease {
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};

} // namespace

ToolkitAccessibility enableToolkitAccessibility()
{
    // Creating GSettings for a schema that is not installed aborts the process: look first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return ToolkitAccessibility::unavailable;
    std::unique_ptr<GSettingsSchema, SchemaRelease> schema(g_settings_schema_source_lookup(source, interfaceSchema, TRUE));
    if (!schema || !g_settings_schema_has_key(schema.get(), toolkitAccessibilityKey))
        return ToolkitAccessibility::unavailable;
    OwnedObject<GSettings> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
    if (g_settings_get_boolean(settings.get(), toolkitAccessibilityKey))
        return ToolkitAccessibility::alreadyOn;
    if (!g_settings_set_boolean(settings.get(), toolkitAccessibilityKey, TRUE))
        return ToolkitAccessibility::unavailable;
    g_settings_sync();
    return ToolkitAccessibility::switchedOn;
}

bool openAccessibilitySettings()
{
    OwnedChars program(g_find_program_in_path(settingsProgram));
    if (!program)
        return false;
    gchar* argv[] = {program.get(), const_cast<gchar*>(accessibilityPanel), nullptr};
    GError* error = nullptr;
    const bool started = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
    if (error)
        g_error_free(error);
    return started;
}

} // namespace orvane::LinuxPermissionSettings
