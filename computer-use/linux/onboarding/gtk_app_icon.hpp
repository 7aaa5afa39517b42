#pragma once
// The icon a file shows as on this desktop (the one a file manager would draw for it), with
// the generic executable icon when the file cannot be asked. Main thread only.

#include "linux/runtime/glib_handles.hpp"

#include <gtk/gtk.h>
#include <string>

namespace orvane::GtkAppIcon {

OwnedObject<GIcon> iconForFile(const std::string& path);
// An image of that icon at `pixelSize` × `pixelSize`.
GtkWidget* imageForFile(const std::string& path, int pixelSize);

} // namespace orvane::GtkAppIcon
