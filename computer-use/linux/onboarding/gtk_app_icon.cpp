#include "linux/onboarding/gtk_app_icon.hpp"

namespace orvane::GtkAppIcon {

OwnedObject<GIcon> iconForFile(const std::string& path)
{
    if (!path.empty()) {
        OwnedObject<GFile> file(g_file_new_for_path(path.c_str()));
        OwnedObject<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
        if (info) {
            if (GIcon* icon = g_file_info_get_icon(info.get()))
                return OwnedObject<GIcon>(G_ICON(g_object_ref(icon)));
        }
    }
    return OwnedObject<GIcon>(g_themed_icon_new("application-x-executable"));
}

GtkWidget* imageForFile(const std::string& path, int pixelSize)
{
    auto icon = iconForFile(path);
    GtkWidget* image = gtk_image_new_from_gicon(icon.get(), GTK_ICON_SIZE_DIALOG);
    gtk_image_set_pixel_size(GTK_IMAGE(image), pixelSize);
    gtk_widget_set_size_request(image, pixelSize, pixelSize);
    return image;
}

} // namespace orvane::GtkAppIcon
