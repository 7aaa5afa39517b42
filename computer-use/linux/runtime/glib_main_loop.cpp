#include "linux/runtime/glib_main_loop.hpp"

#include "linux/runtime/glib_hand_off.hpp"

#include <glib.h>

namespace orvane {

namespace {

gboolean runOnce(gpointer data)
{
    GLibHandOff::receive(data);
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void destroyWork(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

void attach(GSource* source, std::function<void()> work)
{
    auto* callback = new std::function<void()>(std::move(work));
    GLibHandOff::send(callback);
    g_source_set_callback(source, runOnce, callback, destroyWork);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

} // namespace

GLibMainLoop::GLibMainLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {}

GLibMainLoop::~GLibMainLoop()
{
    g_main_loop_unref(loop_);
}

void GLibMainLoop::run()
{
    g_main_loop_run(loop_);
}

void GLibMainLoop::post(std::function<void()> work)
{
    attach(g_idle_source_new(), std::move(work));
}

void GLibMainLoop::postAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    attach(g_timeout_source_new(static_cast<guint>(delay.count())), std::move(work));
}

void GLibMainLoop::quit()
{
    g_main_loop_quit(loop_);
}

} // namespace orvane
