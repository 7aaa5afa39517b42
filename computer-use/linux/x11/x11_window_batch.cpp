#include "linux/x11/x11_window_batch.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace orvane {

namespace {

// The longest property read, in 32-bit units, as X11WindowProperties reads them.
constexpr std::uint32_t maximumPropertyLongs = 1u << 20;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply> using OwnedReply = std::unique_ptr<Reply, FreeReply>;

// The reply of a request, or null when the server sent an error instead.
template <typename Reply> OwnedReply<Reply> answered(Reply* reply, xcb_generic_error_t* error)
{
    OwnedReply<Reply> owned(reply);
    if (error) {
        std::free(error);
        owned.reset();
    }
    return owned;
}

} // namespace

X11WindowBatch::X11WindowBatch(Display* display)
    : connection_(display ? XGetXCBConnection(display) : nullptr),
      utf8String_(display ? X11WindowProperties::atom(display, "UTF8_STRING") : None)
{
}

X11WindowBatch::~X11WindowBatch()
{
    // Replies nobody reads are discarded as they arrive.
    for (std::size_t index = collected_; index < reads_.size(); ++index) {
        for (const auto cookie : reads_[index].cookies) {
            if (cookie)
                xcb_discard_reply(connection_, cookie);
        }
    }
}

X11WindowBatch::Ticket X11WindowBatch::property(Window window, Atom property)
{
    Read read;
    read.kind = Read::Kind::property;
    if (connection_) {
        read.cookies[0] = xcb_get_property(connection_, 0, static_cast<xcb_window_t>(window), static_cast<xcb_atom_t>(property),
            XCB_GET_PROPERTY_TYPE_ANY, 0, maximumPropertyLongs)
                              .sequence;
    }
    reads_.push_back(std::move(read));
    return reads_.size() - 1;
}

X11WindowBatch::Ticket X11WindowBatch::placement(Window window, Window root)
{
    Read read;
    read.kind = Read::Kind::placement;
    if (connection_) {
        const auto target = static_cast<xcb_window_t>(window);
        read.cookies[0] = xcb_get_window_attributes(connection_, target).sequence;
        read.cookies[1] = xcb_get_geometry(connection_, target).sequence;
        read.cookies[2] = xcb_translate_coordinates(connection_, target, static_cast<xcb_window_t>(root), 0, 0).sequence;
    }
    reads_.push_back(std::move(read));
    return reads_.size() - 1;
}

void X11WindowBatch::collect()
{
    for (; collected_ < reads_.size(); ++collected_) {
        auto& read = reads_[collected_];
        if (!read.cookies[0]) {
            read.failed = true;
            continue;
        }
        if (read.kind == Read::Kind::property)
            collectProperty(read);
        else
            collectPlacement(read);
    }
}

void X11WindowBatch::collectProperty(Read& read)
{
    xcb_generic_error_t* error = nullptr;
    const auto reply = answered(xcb_get_property_reply(connection_, xcb_get_property_cookie_t{read.cookies[0]}, &error), error);
    if (!reply) {
        read.failed = true;
        return;
    }
    if (reply->type == XCB_ATOM_NONE)
        return;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    read.value = PropertyValue{reply->type, reply->format, std::string(bytes, static_cast<std::size_t>(std::max(length, 0)))};
}

void X11WindowBatch::collectPlacement(Read& read)
{
    xcb_generic_error_t* error = nullptr;
    const auto attributes
        = answered(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes_cookie_t{read.cookies[0]}, &error), error);
    error = nullptr;
    const auto geometry = answered(xcb_get_geometry_reply(connection_, xcb_get_geometry_cookie_t{read.cookies[1]}, &error), error);
    error = nullptr;
    const auto position
        = answered(xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates_cookie_t{read.cookies[2]}, &error), error);
    if (!attributes || !geometry || !position) {
        read.failed = true;
        return;
    }
    read.placement = Placement{geometry->width, geometry->height, attributes->map_state, position->dst_x, position->dst_y};
}

bool X11WindowBatch::failed(Ticket ticket) const
{
    return ticket >= collected_ || reads_[ticket].failed;
}

std::vector<unsigned long> X11WindowBatch::longs(Ticket ticket, Atom type) const
{
    if (failed(ticket) || !reads_[ticket].value)
        return {};
    const auto& value = *reads_[ticket].value;
    if (value.type != type || value.format != 32)
        return {};
    std::vector<unsigned long> items(value.bytes.size() / sizeof(std::uint32_t));
    for (std::size_t index = 0; index < items.size(); ++index) {
        std::uint32_t item = 0;
        std::memcpy(&item, value.bytes.data() + index * sizeof(item), sizeof(item));
        items[index] = item;
    }
    return items;
}

std::optional<unsigned long> X11WindowBatch::cardinal(Ticket ticket) const
{
    const auto items = longs(ticket, XA_CARDINAL);
    return items.empty() ? std::nullopt : std::optional(items.front());
}

std::optional<std::string> X11WindowBatch::text(Ticket ticket) const
{
    if (failed(ticket) || !reads_[ticket].value)
        return std::nullopt;
    const auto& value = *reads_[ticket].value;
    if (value.format != 8 || (value.type != utf8String_ && value.type != XA_STRING))
        return std::nullopt;
    return value.bytes;
}

std::optional<X11WindowProperties::ClassHint> X11WindowBatch::classHint(Ticket ticket) const
{
    if (failed(ticket) || !reads_[ticket].value)
        return std::nullopt;
    const auto& value = *reads_[ticket].value;
    if (value.type != XA_STRING || value.format != 8)
        return std::nullopt;
    // "instance\0class\0"; a class missing is empty.
    const std::string_view bytes(value.bytes);
    const auto end = bytes.find('\0');
    X11WindowProperties::ClassHint hint{std::string(bytes.substr(0, end)), {}};
    if (end != std::string_view::npos) {
        const auto rest = bytes.substr(end + 1);
        hint.className = std::string(rest.substr(0, rest.find('\0')));
    }
    return hint;
}

std::optional<X11WindowBatch::Placement> X11WindowBatch::placementOf(Ticket ticket) const
{
    return failed(ticket) ? std::nullopt : reads_[ticket].placement;
}

} // namespace orvane
