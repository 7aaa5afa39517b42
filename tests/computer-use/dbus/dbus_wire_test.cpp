// The D-Bus wire format against GIO's own encoder and decoder: calls written here are the calls
// GDBus reads, messages GDBus writes (in either byte order) decode to the same values, and
// messages that break a rule of the format are refused instead of read past their end.

#include "linux/dbus/dbus_wire.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace Wire = DBusWire;
using Bytes = std::vector<std::uint8_t>;

OwnedVariant parsed(const char* text)
{
    GError* error = nullptr;
    GVariant* value = g_variant_parse(nullptr, text, nullptr, nullptr, &error);
    EXPECT_NE(value, nullptr) << text << ": " << (error ? error->message : "");
    g_clear_error(&error);
    return ownedVariant(value);
}

std::string printed(GVariant* value)
{
    if (!value)
        return "(null)";
    gchar* text = g_variant_print(value, TRUE);
    std::string copy(text);
    g_free(text);
    return copy;
}

Bytes blobOf(GDBusMessage* message)
{
    gsize size = 0;
    GError* error = nullptr;
    guchar* blob = g_dbus_message_to_blob(message, &size, G_DBUS_CAPABILITY_FLAGS_NONE, &error);
    EXPECT_NE(blob, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    Bytes bytes(blob, blob + size);
    g_free(blob);
    return bytes;
}

// A reply GDBus writes to call 41, numbered 7, carrying `body` (a tuple, or null for nothing).
Bytes replyFromGDBus(GVariant* body, GDBusMessageByteOrder order = G_DBUS_MESSAGE_BYTE_ORDER_LITTLE_ENDIAN)
{
    OwnedObject<GDBusMessage> call(g_dbus_message_new_method_call(":1.2", "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible",
        "GetRole"));
    g_dbus_message_set_serial(call.get(), 41);
    OwnedObject<GDBusMessage> reply(g_dbus_message_new_method_reply(call.get()));
    if (body)
        g_dbus_message_set_body(reply.get(), body);
    g_dbus_message_set_byte_order(reply.get(), order);
    g_dbus_message_set_serial(reply.get(), 7);
    return blobOf(reply.get());
}

// The first place `pattern` occurs in `bytes`.
std::size_t find(const Bytes& bytes, const Bytes& pattern)
{
    const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    EXPECT_NE(at, bytes.end());
    return static_cast<std::size_t>(at - bytes.begin());
}

Bytes bytesOf(std::string_view chars)
{
    return Bytes(chars.begin(), chars.end());
}

TEST(DBusWireTest, RepliesGDBusWritesDecodeToTheSameValuesInBothByteOrders)
{
    const char* bodies[] = {
        "(uint32 7,)",
        "(@au [],)",
        "([uint32 1, 2, 4294967295],)",
        "(['a', 'bc', ''],)",
        "([(':1.5', objectpath '/org/a11y/atspi/accessible/root'), (':1.5', objectpath '/org/a11y/atspi/accessible/12')],)",
        "((1, -2, 300, 40),)",
        "({'Name': <'Save'>, 'ChildCount': <int32 3>, 'Parent': <(':1.2', objectpath '/a')>},)",
        "(@a{sv} {},)",
        "(<<'nested'>>,)",
        "(true, false, byte 0x7f, int16 -3, uint16 9, int64 -5, uint64 6, 2.5, signature 'a{sv}')",
        "([('click', '', ''), ('', 'Shows the menu', '<Alt>m')],)",
        "({'placeholder-text': 'Search', 'level': '2'},)",
        "([[byte 1, 2], @ay []], @aad [[1.5, -0.25]])",
        "([(':1.1', objectpath '/x', ':1.2', objectpath '/y', 3, @as ['org.a11y.atspi.Accessible'], 'name', uint32 5, [uint32 1, 0])],)",
        "('Grüße, 世界',)",
        // Layouts of the values' own form: padding of fixed-size structures, offsets of
        // variable-sized members in the middle, arrays within arrays, empty containers.
        "(byte 1, int32 2)",
        "(int32 2, byte 1, int64 3)",
        "([(byte 1, int32 -1), (byte 2, int32 3)],)",
        "('a', uint32 1, 'b', @as [], 'c')",
        "([@a(so) [], [('a', objectpath '/b')]],)",
        "(<(int32 1, 'x')>, <@as []>, <byte 4>)",
        "(@a{sv} {}, 'after', [true, false])",
    };
    // Containers whose offsets need two and four bytes.
    std::vector<std::string> generated;
    for (const int count : {60, 9000}) {
        std::string text = "([";
        for (int index = 0; index < count; ++index)
            text += (index ? ", '" : "'") + std::to_string(index) + "-name'";
        generated.push_back(text + "], 'tail')");
    }
    std::vector<const char*> all(std::begin(bodies), std::end(bodies));
    for (const auto& text : generated)
        all.push_back(text.c_str());
    for (const char* text : all) {
        for (const auto order : {G_DBUS_MESSAGE_BYTE_ORDER_LITTLE_ENDIAN, G_DBUS_MESSAGE_BYTE_ORDER_BIG_ENDIAN}) {
            SCOPED_TRACE(std::string(text) + (order == G_DBUS_MESSAGE_BYTE_ORDER_BIG_ENDIAN ? " big-endian" : " little-endian"));
            const auto body = parsed(text);
            const auto bytes = replyFromGDBus(body.get(), order);
            ASSERT_EQ(Wire::messageLength(bytes), bytes.size());
            const auto message = Wire::decode(bytes);
            ASSERT_TRUE(message);
            EXPECT_EQ(message->type, Wire::MessageType::methodReturn);
            EXPECT_EQ(message->serial, 7u);
            EXPECT_EQ(message->replySerial, 41u);
            EXPECT_TRUE(g_variant_is_normal_form(message->body.get()));
            EXPECT_TRUE(g_variant_equal(message->body.get(), body.get())) << printed(message->body.get());
        }
    }
}

TEST(DBusWireTest, AReplyWithoutValuesHasTheEmptyTupleAndAnErrorItsNameAndText)
{
    const auto empty = Wire::decode(replyFromGDBus(nullptr));
    ASSERT_TRUE(empty);
    EXPECT_EQ(printed(empty->body.get()), "()");

    OwnedObject<GDBusMessage> call(g_dbus_message_new_method_call(":1.2", "/a", "org.a11y.atspi.Text", "GetText"));
    g_dbus_message_set_serial(call.get(), 5);
    OwnedObject<GDBusMessage> error(g_dbus_message_new_method_error_literal(call.get(), "org.freedesktop.DBus.Error.UnknownMethod",
        "no GetText here"));
    g_dbus_message_set_serial(error.get(), 9);
    const auto message = Wire::decode(blobOf(error.get()));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->type, Wire::MessageType::error);
    EXPECT_EQ(message->replySerial, 5u);
    EXPECT_EQ(message->errorName, "org.freedesktop.DBus.Error.UnknownMethod");
    EXPECT_EQ(printed(message->body.get()), "('no GetText here',)");
}

TEST(DBusWireTest, CallsWrittenHereAreTheCallsGDBusReads)
{
    struct Case {
        const char* destination;
        const char* interface;
        const char* arguments;
    };
    const Case cases[] = {
        {":1.42", "org.a11y.atspi.Accessible", nullptr},
        {"", "org.a11y.atspi.Accessible", "(int32 3,)"},
        {":1.42", "org.freedesktop.DBus.Properties", "('org.a11y.atspi.Accessible', 'Name')"},
        {":1.42", "org.a11y.atspi.Text", "(0, -1)"},
        {"org.a11y.atspi.Registry", "org.a11y.atspi.Component", "(uint32 0,)"},
        {":1.42", "", "(@a{sv} {'a': <(uint32 1, [true])>}, [objectpath '/', '/b'], byte 3, 1.5, int64 -9, signature 'ss')"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.destination) + " " + test.interface + " " + (test.arguments ? test.arguments : "no arguments"));
        const auto arguments = test.arguments ? parsed(test.arguments) : nullptr;
        Bytes out = {0xAA}; // what the socket already holds stays as it is
        ASSERT_TRUE(Wire::appendMethodCall(out,
            {.destination = test.destination,
                .path = "/org/a11y/atspi/accessible/7",
                .interface = test.interface,
                .member = "GetThing",
                .arguments = arguments.get()},
            12));
        EXPECT_EQ(out.front(), 0xAA);
        const Bytes bytes(out.begin() + 1, out.end());
        GError* error = nullptr;
        OwnedObject<GDBusMessage> read(g_dbus_message_new_from_blob(const_cast<guchar*>(bytes.data()), bytes.size(),
            G_DBUS_CAPABILITY_FLAGS_NONE, &error));
        ASSERT_TRUE(read) << (error ? error->message : "");
        g_clear_error(&error);
        EXPECT_EQ(g_dbus_message_get_message_type(read.get()), G_DBUS_MESSAGE_TYPE_METHOD_CALL);
        EXPECT_EQ(g_dbus_message_get_serial(read.get()), 12u);
        EXPECT_EQ(g_dbus_message_get_flags(read.get()), G_DBUS_MESSAGE_FLAGS_NO_AUTO_START);
        EXPECT_STREQ(g_dbus_message_get_path(read.get()), "/org/a11y/atspi/accessible/7");
        EXPECT_STREQ(g_dbus_message_get_member(read.get()), "GetThing");
        EXPECT_STREQ(g_dbus_message_get_destination(read.get()), *test.destination ? test.destination : nullptr);
        EXPECT_STREQ(g_dbus_message_get_interface(read.get()), *test.interface ? test.interface : nullptr);
        GVariant* body = g_dbus_message_get_body(read.get());
        if (arguments)
            EXPECT_TRUE(body && g_variant_equal(body, arguments.get())) << printed(body);
        else
            EXPECT_EQ(body, nullptr);
        // The length the fixed header tells is the whole call.
        EXPECT_EQ(Wire::messageLength(bytes), bytes.size());
    }
}

TEST(DBusWireTest, CallsTheFormatCannotCarryAreRefusedAndLeaveNothingBehind)
{
    const auto handle = parsed("(handle 0,)");
    GVariant* nothing = g_variant_new_maybe(G_VARIANT_TYPE_INT32, nullptr);
    const auto maybe = ownedVariant(g_variant_new_tuple(&nothing, 1));
    const auto notATuple = parsed("int32 3");
    struct Case {
        const char* label;
        Wire::MethodCall call;
    };
    const Case cases[] = {
        {"a relative path", {.path = "a/b", .interface = "org.a.B", .member = "M"}},
        {"a path ending in a slash", {.path = "/a/", .interface = "org.a.B", .member = "M"}},
        {"no member", {.path = "/a", .interface = "org.a.B", .member = ""}},
        {"a member with a dot", {.path = "/a", .interface = "org.a.B", .member = "Get.Role"}},
        {"an interface of one element", {.path = "/a", .interface = "org", .member = "M"}},
        {"a destination with a space", {.destination = ":1 2", .path = "/a", .interface = "org.a.B", .member = "M"}},
        {"a file descriptor", {.path = "/a", .interface = "org.a.B", .member = "M", .arguments = handle.get()}},
        {"a maybe value", {.path = "/a", .interface = "org.a.B", .member = "M", .arguments = maybe.get()}},
        {"arguments that are no tuple", {.path = "/a", .interface = "org.a.B", .member = "M", .arguments = notATuple.get()}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        Bytes out = {1, 2, 3};
        EXPECT_FALSE(Wire::appendMethodCall(out, test.call, 5));
        EXPECT_EQ(out, (Bytes{1, 2, 3}));
    }
}

TEST(DBusWireTest, MessagesThatBreakTheFormatAreRefused)
{
    const auto stringReply = [] { return replyFromGDBus(parsed("('ab',)").get()); };
    const auto arrayReply = [] { return replyFromGDBus(parsed("([uint32 1],)").get()); };
    const auto deep = [] {
        GVariant* value = g_variant_new_int32(1);
        for (int level = 0; level < Wire::maxNesting + 2; ++level)
            value = g_variant_new_variant(value);
        return ownedVariant(g_variant_new_tuple(&value, 1));
    }();
    struct Case {
        const char* label;
        Bytes bytes;
    };
    std::vector<Case> cases;
    {
        auto bytes = stringReply();
        bytes.pop_back();
        cases.push_back({"one byte short", bytes});
    }
    {
        auto bytes = stringReply();
        bytes.push_back(0);
        cases.push_back({"one byte too many", bytes});
    }
    {
        auto bytes = stringReply();
        bytes[find(bytes, bytesOf("ab"))] = 0xFF;
        cases.push_back({"a string that is no UTF-8", bytes});
    }
    {
        auto bytes = stringReply();
        bytes[find(bytes, bytesOf("ab")) + 2] = 'c';
        cases.push_back({"a string without its nul", bytes});
    }
    {
        auto bytes = stringReply();
        bytes[find(bytes, bytesOf("ab")) + 1] = 0;
        cases.push_back({"a string with a nul inside", bytes});
    }
    {
        auto bytes = arrayReply();
        bytes[find(bytes, {4, 0, 0, 0, 1, 0, 0, 0})] = 8;
        cases.push_back({"an array longer than the message", bytes});
    }
    {
        auto bytes = arrayReply();
        bytes[find(bytes, {4, 0, 0, 0, 1, 0, 0, 0})] = 3;
        cases.push_back({"an array that ends inside a number", bytes});
    }
    {
        auto bytes = replyFromGDBus(parsed("(true,)").get());
        bytes[bytes.size() - 4] = 2;
        cases.push_back({"a boolean of 2", bytes});
    }
    {
        auto bytes = replyFromGDBus(parsed("(objectpath '/a/b',)").get());
        bytes[find(bytes, bytesOf("/a/b")) + 1] = '/';
        cases.push_back({"an object path with an empty element", bytes});
    }
    {
        auto bytes = stringReply();
        bytes[find(bytes, {'g', 0, 1, 's'}) + 3] = 'm';
        cases.push_back({"a body signature of a type D-Bus does not have", bytes});
    }
    {
        auto bytes = stringReply();
        bytes[0] = 'x';
        cases.push_back({"an unknown byte order", bytes});
    }
    {
        auto bytes = stringReply();
        bytes[1] = 5;
        cases.push_back({"an unknown message type", bytes});
    }
    {
        auto bytes = stringReply();
        bytes[3] = 2;
        cases.push_back({"another protocol version", bytes});
    }
    {
        auto bytes = stringReply();
        std::fill(bytes.begin() + 8, bytes.begin() + 12, 0);
        cases.push_back({"serial 0", bytes});
    }
    {
        Bytes bytes;
        EXPECT_TRUE(Wire::appendMethodCall(bytes, {.path = "/a", .interface = "org.a.B", .member = "M", .arguments = deep.get()}, 3));
        cases.push_back({"values nested deeper than the protocol allows", bytes});
    }
    {
        auto bytes = replyFromGDBus(parsed("(int32 0,)").get());
        bytes[find(bytes, {'g', 0, 1, 'i'}) + 3] = 'h';
        cases.push_back({"a file descriptor", bytes});
    }
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_FALSE(Wire::decode(test.bytes));
    }
}

TEST(DBusWireTest, TheFixedHeaderTellsTheLengthOrThatThereIsNoMessage)
{
    const auto bytes = replyFromGDBus(parsed("(['a', 'b'],)").get(), G_DBUS_MESSAGE_BYTE_ORDER_BIG_ENDIAN);
    const std::span<const std::uint8_t> header(bytes.data(), Wire::fixedHeaderBytes);
    EXPECT_EQ(Wire::messageLength(header), bytes.size());
    EXPECT_FALSE(Wire::messageLength(header.first(Wire::fixedHeaderBytes - 1)));
    Bytes huge(bytes.begin(), bytes.begin() + Wire::fixedHeaderBytes);
    std::fill(huge.begin() + 4, huge.begin() + 8, 0x7F);
    EXPECT_FALSE(Wire::messageLength(huge));
}

} // namespace
} // namespace orvane
