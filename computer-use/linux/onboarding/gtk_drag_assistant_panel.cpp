#include "linux/onboarding/gtk_drag_assistant_panel.hpp"

#include "core/permissions/permission_drag_assistant_layout.hpp"
#include "linux/onboarding/gtk_app_icon.hpp"
#include "linux/onboarding/gtk_button_action.hpp"

#include <cmath>

namespace orvane {

namespace {

namespace Layout = PermissionDragAssistantLayout;

enum DragTarget : guint { uriTarget = 1, textTarget = 2 };
constexpr int tileIconPixels = 34;
constexpr int dragIconPixels = 64;
constexpr int closeButtonPixels = 18;
constexpr int closeButtonInset = 10;

void addClass(GtkWidget* widget, const char* name)
{
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), name);
}

// The path the tile drags, kept on the tile itself.
const char* draggedPath(GtkWidget* tile)
{
    return static_cast<const char*>(g_object_get_data(G_OBJECT(tile), "orvane-path"));
}

void provideDragData(GtkWidget* tile, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer)
{
    const char* path = draggedPath(tile);
    if (!path)
        return;
    if (info == uriTarget) {
        OwnedChars uri(g_filename_to_uri(path, nullptr, nullptr));
        if (!uri)
            return;
        gchar* uris[] = {uri.get(), nullptr};
        gtk_selection_data_set_uris(data, uris);
    } else {
        gtk_selection_data_set_text(data, path, -1);
    }
}

// The icon at 64 × 64, centred on the pointer.
void beginDrag(GtkWidget* tile, GdkDragContext* context, gpointer)
{
    const char* path = draggedPath(tile);
    auto icon = GtkAppIcon::iconForFile(path ? path : "");
    GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon(gtk_icon_theme_get_default(), icon.get(), dragIconPixels, GTK_ICON_LOOKUP_FORCE_SIZE);
    if (!info)
        return;
    OwnedObject<GdkPixbuf> pixbuf(gtk_icon_info_load_icon(info, nullptr));
    g_object_unref(info);
    if (pixbuf)
        gtk_drag_set_icon_pixbuf(context, pixbuf.get(), dragIconPixels / 2, dragIconPixels / 2);
}

} // namespace

GtkDragAssistantPanel::GtkDragAssistantPanel(PermissionKind kind, const std::string& providerExecutablePath,
    std::function<void()> onCloseButton)
    : appPath_(dragAppURL(kind, providerExecutablePath)), appName_(dragAppName(kind, providerExecutablePath))
{
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, Layout::panelTitle(appName_).c_str());
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    // Non-activating: showing the panel leaves the focus where it is.
    gtk_window_set_accept_focus(window, FALSE);
    gtk_window_set_focus_on_map(window, FALSE);
    gtk_window_set_default_size(window, static_cast<int>(Layout::panelWidth), static_cast<int>(Layout::panelHeight));
    gtk_widget_set_size_request(window_, static_cast<int>(Layout::panelWidth), static_cast<int>(Layout::panelHeight));
    addClass(window_, "orvane-background");

    GtkWidget* overlay = gtk_overlay_new();
    addClass(overlay, "orvane-panel");
    gtk_container_add(GTK_CONTAINER(window_), overlay);

    // The instruction across the top, right of the close button, and the tile below it.
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_margin_start(column, closeButtonInset + closeButtonPixels + 8);
    gtk_widget_set_margin_end(column, 12);
    gtk_widget_set_margin_top(column, 8);
    gtk_widget_set_margin_bottom(column, 8);
    gtk_container_add(GTK_CONTAINER(overlay), column);

    GtkWidget* instruction = gtk_label_new(Layout::instruction(kind, appName_).c_str());
    addClass(instruction, "orvane-instruction");
    gtk_label_set_line_wrap(GTK_LABEL(instruction), TRUE);
    gtk_label_set_lines(GTK_LABEL(instruction), 2);
    gtk_label_set_ellipsize(GTK_LABEL(instruction), PANGO_ELLIPSIZE_END);
    // A small natural width: the label takes the panel's width and wraps there.
    gtk_label_set_max_width_chars(GTK_LABEL(instruction), 1);
    gtk_label_set_xalign(GTK_LABEL(instruction), 0);
    gtk_box_pack_start(GTK_BOX(column), instruction, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), buildTile(), TRUE, TRUE, 0);

    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    addClass(close, "orvane-close");
    addClass(close, "dim-label");
    gtk_widget_set_size_request(close, closeButtonPixels, closeButtonPixels);
    gtk_widget_set_halign(close, GTK_ALIGN_START);
    gtk_widget_set_valign(close, GTK_ALIGN_START);
    gtk_widget_set_margin_start(close, closeButtonInset);
    gtk_widget_set_margin_top(close, closeButtonInset);
    gtk_widget_set_tooltip_text(close, "Close");
    atk_object_set_name(gtk_widget_get_accessible(close), "Close");
    GtkButtonAction::attach(close, std::move(onCloseButton));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), close);

    gtk_widget_show_all(overlay);
}

GtkDragAssistantPanel::~GtkDragAssistantPanel()
{
    close();
}

GtkWidget* GtkDragAssistantPanel::buildTile()
{
    // An event box: the tile has a window of its own to start drags from.
    GtkWidget* tile = gtk_event_box_new();
    addClass(tile, "orvane-tile");
    g_object_set_data_full(G_OBJECT(tile), "orvane-path", g_strdup(appPath_.c_str()), g_free);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_widget_set_margin_start(content, 16);
    gtk_widget_set_margin_end(content, 12);
    GtkWidget* icon = GtkAppIcon::imageForFile(appPath_, tileIconPixels);
    gtk_box_pack_start(GTK_BOX(content), icon, FALSE, FALSE, 0);
    GtkWidget* name = gtk_label_new(appName_.c_str());
    addClass(name, "orvane-tile-name");
    gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(name), 1);
    gtk_label_set_xalign(GTK_LABEL(name), 0);
    gtk_box_pack_start(GTK_BOX(content), name, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(tile), content);

    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(targets, uriTarget);
    gtk_target_list_add_text_targets(targets, textTarget);
    gtk_drag_source_set(tile, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_set_target_list(tile, targets);
    gtk_target_list_unref(targets);
    g_signal_connect(tile, "drag-data-get", G_CALLBACK(provideDragData), nullptr);
    g_signal_connect(tile, "drag-begin", G_CALLBACK(beginDrag), nullptr);
    return tile;
}

bool GtkDragAssistantPanel::isVisible() const
{
    return window_ && gtk_widget_get_visible(window_);
}

void GtkDragAssistantPanel::showAt(const Rect& frame)
{
    if (!window_)
        return;
    gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::lround(frame.minX())), static_cast<int>(std::lround(frame.minY())));
    if (!gtk_widget_get_visible(window_))
        gtk_widget_show(window_);
    if (GdkWindow* surface = gtk_widget_get_window(window_))
        gdk_window_raise(surface);
}

void GtkDragAssistantPanel::hide()
{
    if (window_)
        gtk_widget_hide(window_);
}

void GtkDragAssistantPanel::close()
{
    if (!window_)
        return;
    GtkWidget* window = window_;
    window_ = nullptr;
    gtk_widget_destroy(window);
}

} // namespace orvane
