#include "linux/onboarding/gtk_permission_palette.hpp"

#include "linux/runtime/glib_handles.hpp"

#include <gtk/gtk.h>
#include <string>

namespace orvane::GtkPermissionPalette {

namespace {

struct Colours {
    const char* background;
    const char* card;
    const char* border;
};

// White 0.94 / 0.99 at alpha 0.98 and black at 0.14 in the light variant; white 0.2 / 0.25 at
// 0.98 and white at 0.22 in the dark one.
const Colours light{"rgba(240, 240, 240, 0.98)", "rgba(252, 252, 252, 0.98)", "rgba(0, 0, 0, 0.14)"};
const Colours dark{"rgba(51, 51, 51, 0.98)", "rgba(64, 64, 64, 0.98)", "rgba(255, 255, 255, 0.22)"};

bool prefersDark()
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return false;
    gboolean preferDark = FALSE;
    gchar* themeName = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &themeName, nullptr);
    OwnedChars theme(themeName);
    if (preferDark)
        return true;
    if (!theme)
        return false;
    OwnedChars lower(g_ascii_strdown(theme.get(), -1));
    const std::string name = lower.get();
    return name.find("dark") != std::string::npos || name == "highcontrastinverse";
}

std::string styleSheet(const Colours& colours)
{
    const std::string background = colours.background;
    const std::string card = colours.card;
    const std::string border = colours.border;
    return ".orvane-background { background-color: " + background
        + "; }\n"
          ".orvane-card { background-color: "
        + card + "; border: 1px solid " + border
        + "; border-radius: 14px; }\n"
          ".orvane-tile { background-color: "
        + card + "; border: 1px solid " + border
        + "; border-radius: 12px; }\n"
          ".orvane-panel { background-color: "
        + background + "; border: 1px solid " + border
        + "; border-radius: 14px; }\n"
          "button.orvane-accent { background-image: none; background-color: @theme_selected_bg_color; color: white;"
          " font-weight: 600; font-size: 13px; border-radius: 7px; padding: 0 10px; }\n"
          "button.orvane-accent label { color: white; }\n"
          ".orvane-title { font-weight: bold; font-size: 22px; }\n"
          ".orvane-subtitle { font-size: 12px; }\n"
          ".orvane-card-name { font-weight: bold; font-size: 13px; }\n"
          ".orvane-card-description { font-size: 11px; }\n"
          ".orvane-symbol { color: @theme_selected_bg_color; }\n"
          ".orvane-instruction { font-weight: 600; font-size: 12px; }\n"
          ".orvane-tile-name { font-weight: 600; font-size: 15px; }\n"
          "button.orvane-close { padding: 0; min-width: 18px; min-height: 18px; }\n";
}

} // namespace

void install()
{
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen)
        return;
    OwnedObject<GtkCssProvider> provider(gtk_css_provider_new());
    const std::string css = styleSheet(prefersDark() ? dark : light);
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), static_cast<gssize>(css.size()), nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace orvane::GtkPermissionPalette
