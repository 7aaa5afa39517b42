#include "linux/onboarding/gtk_permission_window.hpp"

#include "linux/onboarding/gtk_app_icon.hpp"
#include "linux/onboarding/gtk_button_action.hpp"
#include "linux/onboarding/gtk_drag_assistant_panel.hpp"
#include "linux/permissions/linux_permission_settings.hpp"

namespace orvane {

namespace {

using Stage = PermissionViewState::Stage;
namespace WindowLayout = PermissionWindowLayout;

constexpr int windowIconPixels = 58;
constexpr int cardHeight = 62;
constexpr int cardSymbolPixels = 34;

void addClass(GtkWidget* widget, const char* name)
{
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), name);
}

GtkWidget* accentButton(const char* title, int minimumWidth, int height)
{
    GtkWidget* button = gtk_button_new_with_label(title);
    addClass(button, "orvane-accent");
    addClass(button, "suggested-action");
    gtk_widget_set_size_request(button, minimumWidth, height);
    return button;
}

GtkWidget* centredWrappingLabel(const std::string& text, const char* styleClass)
{
    GtkWidget* label = gtk_label_new(text.c_str());
    addClass(label, styleClass);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_xalign(GTK_LABEL(label), 0.5);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    // A small natural width: the label takes the width it is given and wraps there.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
    return label;
}

// The desktop's symbolic icons that stand for the card symbols.
const char* iconNameForSymbol(const std::string& symbolName)
{
    if (symbolName == "figure")
        return "preferences-desktop-accessibility-symbolic";
    return "camera-photo-symbolic";
}

} // namespace

GtkPermissionWindow::GtkPermissionWindow(MainLoop& mainLoop, std::string providerExecutablePath)
    : mainLoop_(mainLoop), providerExecutablePath_(std::move(providerExecutablePath))
{
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, WindowLayout::windowTitle);
    gtk_window_set_default_size(window, static_cast<int>(WindowLayout::windowWidth), static_cast<int>(WindowLayout::windowHeight));
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_widget_set_size_request(window_, static_cast<int>(WindowLayout::windowWidth), static_cast<int>(WindowLayout::windowHeight));
    addClass(window_, "orvane-background");
    // Closing hides the window; it is never destroyed until the application ends.
    g_signal_connect(window_, "delete-event", G_CALLBACK(deleted), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(activeChanged), this);

    content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_widget_set_margin_start(content_, 18);
    gtk_widget_set_margin_end(content_, 18);
    gtk_widget_set_margin_top(content_, 22);
    gtk_widget_set_margin_bottom(content_, 20);
    gtk_container_add(GTK_CONTAINER(window_), content_);
}

GtkPermissionWindow::~GtkPermissionWindow()
{
    gtk_widget_destroy(window_);
}

gboolean GtkPermissionWindow::deleted(GtkWidget* window, GdkEvent*, gpointer self)
{
    gtk_widget_hide(window);
    if (auto* controller = static_cast<GtkPermissionWindow*>(self)->controller_)
        controller->windowClosed();
    return TRUE;
}

void GtkPermissionWindow::activeChanged(GObject* window, GParamSpec*, gpointer self)
{
    if (!gtk_window_is_active(GTK_WINDOW(window)))
        return;
    if (auto* controller = static_cast<GtkPermissionWindow*>(self)->controller_)
        controller->applicationDidBecomeActive();
}

void GtkPermissionWindow::showWindow()
{
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
}

void GtkPermissionWindow::closeWindow()
{
    gtk_widget_hide(window_);
}

void GtkPermissionWindow::renderView(const PermissionViewState& state)
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(content_));
    for (GList* child = children; child; child = child->next)
        gtk_widget_destroy(GTK_WIDGET(child->data));
    g_list_free(children);

    GtkWidget* icon = GtkAppIcon::imageForFile(providerExecutablePath_, windowIconPixels);
    gtk_widget_set_halign(icon, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(content_), icon, FALSE, FALSE, 0);

    // The heading fills the width, and its labels wrap inside it rather than widen the window.
    GtkWidget* heading = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* title = centredWrappingLabel(state.title, "orvane-title");
    gtk_label_set_lines(GTK_LABEL(title), 2);
    GtkWidget* subtitle = centredWrappingLabel(state.subtitle, "orvane-subtitle");
    addClass(subtitle, "dim-label");
    gtk_label_set_lines(GTK_LABEL(subtitle), 3);
    gtk_box_pack_start(GTK_BOX(heading), title, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(heading), subtitle, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content_), heading, FALSE, FALSE, 0);

    switch (state.stage) {
    case Stage::notYetChecked: {
        GtkWidget* spinner = gtk_spinner_new();
        gtk_widget_set_halign(spinner, GTK_ALIGN_CENTER);
        gtk_spinner_start(GTK_SPINNER(spinner));
        gtk_box_pack_start(GTK_BOX(content_), spinner, FALSE, FALSE, 0);
        break;
    }
    case Stage::bothGranted: {
        GtkWidget* done = accentButton(WindowLayout::doneButtonTitle, 82, 32);
        gtk_widget_set_halign(done, GTK_ALIGN_CENTER);
        GtkButtonAction::attach(done, [this] {
            if (controller_)
                controller_->done();
        });
        gtk_box_pack_start(GTK_BOX(content_), done, FALSE, FALSE, 0);
        break;
    }
    case Stage::somethingMissing:
        for (const auto& card : state.cards)
            gtk_box_pack_start(GTK_BOX(content_), buildCard(card), FALSE, FALSE, 0);
        break;
    }
    gtk_widget_show_all(content_);
}

GtkWidget* GtkPermissionWindow::buildCard(const PermissionCard& card)
{
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    addClass(row, "orvane-card");
    gtk_widget_set_size_request(row, -1, cardHeight);

    GtkWidget* symbol = gtk_image_new_from_icon_name(iconNameForSymbol(card.symbolName), GTK_ICON_SIZE_DIALOG);
    gtk_image_set_pixel_size(GTK_IMAGE(symbol), cardSymbolPixels);
    gtk_widget_set_size_request(symbol, cardSymbolPixels, cardSymbolPixels);
    addClass(symbol, "orvane-symbol");
    gtk_widget_set_margin_start(symbol, 12);
    gtk_widget_set_valign(symbol, GTK_ALIGN_CENTER);
    atk_object_set_name(gtk_widget_get_accessible(symbol), card.symbolDescription.c_str());
    gtk_box_pack_start(GTK_BOX(row), symbol, FALSE, FALSE, 0);

    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_widget_set_valign(texts, GTK_ALIGN_CENTER);
    GtkWidget* name = gtk_label_new(card.name.c_str());
    addClass(name, "orvane-card-name");
    gtk_label_set_xalign(GTK_LABEL(name), 0);
    gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(name), 1);
    GtkWidget* description = gtk_label_new(card.description.c_str());
    addClass(description, "orvane-card-description");
    addClass(description, "dim-label");
    gtk_label_set_xalign(GTK_LABEL(description), 0);
    // Two short lines where the desktop's font is too wide for one.
    gtk_label_set_line_wrap(GTK_LABEL(description), TRUE);
    gtk_label_set_lines(GTK_LABEL(description), 2);
    gtk_label_set_ellipsize(GTK_LABEL(description), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(description), 1);
    gtk_box_pack_start(GTK_BOX(texts), name, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(texts), description, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), texts, TRUE, TRUE, 0);

    GtkWidget* allow = accentButton(WindowLayout::allowButtonTitle, 52, 30);
    gtk_widget_set_valign(allow, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_end(allow, 12);
    GtkButtonAction::attach(allow, [this, kind = card.kind] {
        if (controller_)
            controller_->allow(kind);
    });
    gtk_box_pack_end(GTK_BOX(row), allow, FALSE, FALSE, 0);
    return row;
}

void GtkPermissionWindow::openSettingsPage(PermissionKind kind)
{
    if (kind == PermissionKind::screenshots) {
        explainScreenshots();
        return;
    }
    LinuxPermissionSettings::enableToolkitAccessibility();
    LinuxPermissionSettings::openAccessibilitySettings();
}

void GtkPermissionWindow::explainScreenshots()
{
    GtkWindow* parent = gtk_widget_get_visible(window_) ? GTK_WINDOW(window_) : nullptr;
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
        LinuxPermissionSettings::screenshotsExplanationTitle);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", LinuxPermissionSettings::screenshotsExplanation);
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

std::unique_ptr<PermissionDragAssistantPanel> GtkPermissionWindow::createDragAssistantPanel(PermissionKind kind,
    std::function<void()> onCloseButton)
{
    return std::make_unique<GtkDragAssistantPanel>(kind, providerExecutablePath_, std::move(onCloseButton));
}

std::optional<Rect> GtkPermissionWindow::windowScreenVisibleFrame()
{
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* surface = gtk_widget_get_window(window_))
        monitor = gdk_display_get_monitor_at_window(display, surface);
    if (!monitor)
        monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return Rect{{static_cast<double>(area.x), static_cast<double>(area.y)},
        {static_cast<double>(area.width), static_cast<double>(area.height)}};
}

void GtkPermissionWindow::terminateApplication()
{
    mainLoop_.quit();
}

} // namespace orvane
