// Fuzzes the decoding of D-Bus messages, whose bytes come from other applications: a message
// is either refused or read within its own bytes into a body in GLib's normal form, and a length
// the fixed header tells is the length decoding accepts.

#include "linux/dbus/dbus_wire.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto length = DBusWire::messageLength(bytes);
    const auto message = DBusWire::decode(bytes);
    if (message && (!length || *length != size || !message->body || !g_variant_is_normal_form(message->body.get())))
        __builtin_trap();
    return 0;
}
