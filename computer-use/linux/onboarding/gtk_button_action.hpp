#pragma once
// Buttons run a C++ action when clicked. The action is attached to the button itself under
// the key "orvane-action" and released with it, so a rebuilt view never leaves a dangling
// callback behind. Main thread only.

#include <functional>
#include <gtk/gtk.h>

namespace orvane::GtkButtonAction {

void attach(GtkWidget* button, std::function<void()> action);

} // namespace orvane::GtkButtonAction
