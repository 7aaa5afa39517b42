#pragma once
// The D-Bus wire format, for the messages DBusSocket exchanges: method calls are encoded
// straight from their GVariant arguments, and received messages are decoded into their header
// fields and a GVariant body (written in GLib's serialised form, one buffer per body), without
// building a GDBusMessage for each (which cost more than the rest of a pipelined call together).
//
// Received bytes come from other processes: every length, offset, nesting level, string and
// object path is checked, and a message that breaks any rule is refused as a whole. Unix file
// descriptors ('h') are never passed, so a message holding one is refused too.

#include "linux/runtime/glib_handles.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::DBusWire {

// The fixed part of every message's header, enough to learn the whole message's length.
inline constexpr std::size_t fixedHeaderBytes = 16;
// The protocol's own bound on a message.
inline constexpr std::size_t maxMessageBytes = 128u << 20;
// The protocol allows 32 nested arrays and 32 nested structures.
inline constexpr int maxNesting = 64;

enum class MessageType : std::uint8_t {
    methodCall = 1,
    methodReturn = 2,
    error = 3,
    signal = 4,
};

struct MethodCall {
    // Empty on a peer-to-peer connection, which has no bus names.
    std::string_view destination{};
    std::string_view path{};
    std::string_view interface {
    };
    std::string_view member{};
    // A tuple of the arguments, or null for none.
    GVariant* arguments = nullptr;
    bool noAutoStart = true;
};

struct Message {
    MessageType type = MessageType::methodReturn;
    std::uint32_t serial = 0;
    std::uint32_t replySerial = 0;
    // Only an error has one.
    std::string errorName;
    // A tuple of the values the message carries (the empty tuple when it carries none).
    OwnedVariant body;
};

// Appends the call, numbered `serial`, in this machine's byte order; false (and nothing
// appended) when a name or an argument cannot be written: file descriptors, maybe types, or a
// path, interface or member the protocol does not allow.
bool appendMethodCall(std::vector<std::uint8_t>& out, const MethodCall& call, std::uint32_t serial);

// Appends the values of `tuple` as a message body carries them, aligned from where `out` ended;
// false (and nothing appended) when the format cannot carry one of them. Equal values give equal
// bytes however GLib holds them.
bool appendValues(std::vector<std::uint8_t>& out, GVariant* tuple);

// The whole length of the message whose fixed header starts `header` (at least
// fixedHeaderBytes), or nothing when that header is not one of a message within maxMessageBytes.
std::optional<std::size_t> messageLength(std::span<const std::uint8_t> header);

// The message that fills exactly `bytes`, or nothing when it breaks a rule of the format.
std::optional<Message> decode(std::span<const std::uint8_t> bytes);

} // namespace orvane::DBusWire
