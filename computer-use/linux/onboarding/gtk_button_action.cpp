#include "linux/onboarding/gtk_button_action.hpp"

namespace orvane::GtkButtonAction {

namespace {

const char* const actionKey = "orvane-action";

void releaseAction(gpointer action)
{
    delete static_cast<std::function<void()>*>(action);
}

void runAction(GtkButton* button, gpointer)
{
    auto* action = static_cast<std::function<void()>*>(g_object_get_data(G_OBJECT(button), actionKey));
    if (!action)
        return;
    // A copy: the action may rebuild the view and release the button with its action.
    auto copy = *action;
    copy();
}

} // namespace

void attach(GtkWidget* button, std::function<void()> action)
{
    g_object_set_data_full(G_OBJECT(button), actionKey, new std::function<void()>(std::move(action)), releaseAction);
    g_signal_connect(button, "clicked", G_CALLBACK(runAction), nullptr);
}

} // namespace orvane::GtkButtonAction
