#pragma once
// Reads facts of many X windows with every request sent before any reply is awaited, over the
// display's own XCB connection: a list of windows costs one round trip instead of one per
// fact. A request the server refuses (the window is gone) reads as failed; a property the window
// lacks reads as absent. Nothing throws.
//
// Used under whatever serialises the Display it is made from; replies not collected are
// discarded when the batch ends.

#include "linux/x11/x11_window_properties.hpp"

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class X11WindowBatch {
public:
    using Ticket = std::size_t;

    // Where a window is and whether it shows: its size, its map state (IsViewable, ...) and its
    // origin in root coordinates.
    struct Placement {
        int width = 0;
        int height = 0;
        int mapState = IsUnmapped;
        int rootX = 0;
        int rootY = 0;
    };

    explicit X11WindowBatch(Display* display);
    ~X11WindowBatch();
    X11WindowBatch(const X11WindowBatch&) = delete;
    X11WindowBatch& operator=(const X11WindowBatch&) = delete;

    // Queue a read; its answer is there once collect() returned.
    Ticket property(Window window, Atom property);
    Ticket placement(Window window, Window root);
    // Waits for every reply queued so far.
    void collect();

    // The server refused the read (or the batch could not ask).
    bool failed(Ticket ticket) const;
    // As X11WindowProperties reads them: 32-bit items of a property of this type; text of a
    // UTF8_STRING or STRING property; the two names of WM_CLASS.
    std::vector<unsigned long> longs(Ticket ticket, Atom type) const;
    std::optional<unsigned long> cardinal(Ticket ticket) const;
    std::optional<std::string> text(Ticket ticket) const;
    std::optional<X11WindowProperties::ClassHint> classHint(Ticket ticket) const;
    std::optional<Placement> placementOf(Ticket ticket) const;

private:
    struct PropertyValue {
        Atom type = None;
        int format = 0;
        std::string bytes;
    };
    struct Read {
        enum class Kind { property, placement } kind = Kind::property;
        // Property: one cookie; placement: attributes, geometry, coordinates.
        unsigned int cookies[3] = {0, 0, 0};
        bool failed = false;
        std::optional<PropertyValue> value;
        std::optional<Placement> placement;
    };
    void collectProperty(Read& read);
    void collectPlacement(Read& read);

    xcb_connection_t* connection_;
    Atom utf8String_;
    std::vector<Read> reads_;
    std::size_t collected_ = 0;
};

} // namespace orvane
