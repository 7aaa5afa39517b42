#include "linux/x11/x11_window_properties.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace orvane {

X11Display openX11Display()
{
    return X11Display(XOpenDisplay(nullptr));
}

namespace X11WindowProperties {

namespace {

// Property data, released with XFree.
struct PropertyData {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    std::unique_ptr<unsigned char, int (*)(void*)> bytes{nullptr, XFree};
};

constexpr long maximumPropertyLongs = 1 << 20;

std::optional<PropertyData> read(Display* display, Window window, Atom property, Atom type)
{
    PropertyData data;
    unsigned long remaining = 0;
    unsigned char* bytes = nullptr;
    if (XGetWindowProperty(display, window, property, 0, maximumPropertyLongs, False, type, &data.type, &data.format, &data.count,
            &remaining, &bytes)
        != Success)
        return std::nullopt;
    data.bytes.reset(bytes);
    if (!bytes || data.type == None)
        return std::nullopt;
    return data;
}

} // namespace

Atom atom(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

std::vector<unsigned long> longs(Display* display, Window window, const char* property, Atom type)
{
    auto data = read(display, window, atom(display, property), type);
    if (!data || data->format != 32)
        return {};
    const auto* items = reinterpret_cast<const unsigned long*>(data->bytes.get());
    return std::vector<unsigned long>(items, items + data->count);
}

std::optional<unsigned long> cardinal(Display* display, Window window, const char* property)
{
    auto items = longs(display, window, property, XA_CARDINAL);
    if (items.empty())
        return std::nullopt;
    return items.front();
}

std::vector<Window> windows(Display* display, Window window, const char* property)
{
    auto items = longs(display, window, property, XA_WINDOW);
    return std::vector<Window>(items.begin(), items.end());
}

std::vector<Atom> atoms(Display* display, Window window, const char* property)
{
    auto items = longs(display, window, property, XA_ATOM);
    return std::vector<Atom>(items.begin(), items.end());
}

std::optional<std::string> text(Display* display, Window window, const char* property)
{
    for (Atom type : {atom(display, "UTF8_STRING"), static_cast<Atom>(XA_STRING)}) {
        auto data = read(display, window, atom(display, property), type);
        if (data && data->format == 8)
            return std::string(reinterpret_cast<const char*>(data->bytes.get()), data->count);
    }
    return std::nullopt;
}

std::optional<ClassHint> classHint(Display* display, Window window)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return std::nullopt;
    ClassHint result{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return result;
}

} // namespace X11WindowProperties

} // namespace orvane
