// The AT-SPI calls as every reader builds them: each request carries the arguments its description
// says, goes into a store under its key and is found there by the same request built again (as the
// prefetch stores it and a live read asks for it); requests built apart for one call share a key,
// requests of different calls never do; and the readers of the replies.

#include "linux/atspi/atspi_calls.hpp"
#include "linux/atspi/atspi_reply_store.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace orvane {
namespace {

using AtspiNames::accessibleInterface;
using AtspiNames::actionInterface;
using AtspiNames::valueInterface;

constexpr const char* bus = ":1.42";
constexpr const char* path = "/org/a11y/atspi/accessible/7";

OwnedVariant parsed(const char* type, const char* text)
{
    return OwnedVariant(g_variant_parse(G_VARIANT_TYPE(type), text, nullptr, nullptr, nullptr));
}

std::string argumentType(const AtspiCalls::Request& request)
{
    return request.arguments ? g_variant_get_type_string(request.arguments.get()) : "";
}

TEST(AtspiCalls, EveryRequestCarriesItsDescribedArgumentsAndIsFoundUnderItsKey)
{
    struct Case {
        const char* interface;
        const char* member;
        std::function<AtspiCalls::Request()> build;
        // A reply of the call's reply type.
        const char* reply;
        bool reads;
    };
    using namespace AtspiCalls;
    const Case cases[] = {
        {accessibleInterface, "GetRole", [] { return request(getRole); }, "(uint32 29,)", true},
        {accessibleInterface, "GetState", [] { return request(getState); }, "([uint32 1, 2],)", true},
        {accessibleInterface, "GetInterfaces", [] { return request(getInterfaces); }, "(['org.a11y.atspi.Text'],)", true},
        {accessibleInterface, "GetChildren", [] { return request(getChildren); }, "([(':1.42', objectpath '/a/8')],)", true},
        {accessibleInterface, "GetChildAtIndex", [] { return indexed(getChildAtIndex, 3); }, "((':1.42', objectpath '/a/8'),)", true},
        {accessibleInterface, "GetIndexInParent", [] { return request(getIndexInParent); }, "(2,)", true},
        {accessibleInterface, "GetAttributes", [] { return request(getAttributes); }, "({'level': '2'},)", true},
        {accessibleInterface, "GetLocalizedRoleName", [] { return request(getLocalizedRoleName); }, "('chart',)", true},
        {"org.a11y.atspi.Component", "GetExtents", [] { return screenExtents(); }, "((1, 2, 3, 4),)", true},
        {"org.a11y.atspi.Component", "GetAccessibleAtPoint", [] { return accessibleAtPoint(10, 20); }, "((':1.42', objectpath '/a/8'),)",
            true},
        {"org.a11y.atspi.Component", "GrabFocus", [] { return request(grabFocus); }, "(true,)", false},
        {"org.a11y.atspi.Text", "GetText", [] { return wholeText(); }, "('text',)", true},
        {"org.a11y.atspi.Text", "GetNSelections", [] { return request(getNSelections); }, "(1,)", true},
        {"org.a11y.atspi.Text", "GetOffsetAtPoint", [] { return offsetAtPoint(10, 20); }, "(3,)", true},
        {"org.a11y.atspi.Text", "GetSelection", [] { return indexed(getSelection, 0); }, "(1, 4)", true},
        {"org.a11y.atspi.Text", "SetCaretOffset", [] { return indexed(setCaretOffset, 5); }, "(true,)", false},
        {"org.a11y.atspi.Text", "AddSelection", [] { return addedSelection(1, 4); }, "(true,)", false},
        {"org.a11y.atspi.Text", "SetSelection", [] { return firstSelectionSet(1, 4); }, "(true,)", false},
        {"org.a11y.atspi.Text", "RemoveSelection", [] { return indexed(removeSelection, 0); }, "(true,)", false},
        {"org.a11y.atspi.EditableText", "SetTextContents", [] { return textContents("new"); }, "(true,)", false},
        {actionInterface, "GetActions", [] { return request(getActions); }, "([('click', '', '')],)", true},
        {actionInterface, "GetName", [] { return indexed(getActionName, 1); }, "('press',)", true},
        {actionInterface, "DoAction", [] { return indexed(doAction, 1); }, "(true,)", false},
        {"org.a11y.atspi.Hyperlink", "GetURI", [] { return firstURI(); }, "('https://example.org',)", true},
        {"org.a11y.atspi.Selection", "GetSelectedChild", [] { return indexed(getSelectedChild, 0); }, "((':1.42', objectpath '/a/8'),)", true},
        {"org.a11y.atspi.Selection", "SelectChild", [] { return indexed(selectChild, 2); }, "(true,)", false},
        {"org.a11y.atspi.Selection", "DeselectChild", [] { return indexed(deselectChild, 2); }, "(true,)", false},
        {"org.a11y.atspi.Application", "GetApplicationBusAddress", [] { return request(getApplicationBusAddress); }, "('unix:path=/a',)",
            true},
        {"org.a11y.atspi.Cache", "GetItems", [] { return request(getItems); }, "(@a((so)(so)(so)iiassusau) [],)", true},
        {"org.freedesktop.DBus.Properties", "Get", [] { return accessibleProperty("Name"); }, "(<'OK'>,)", true},
        {"org.freedesktop.DBus.Properties", "Get", [] { return property(valueInterface, "CurrentValue"); }, "(<2.5>,)", true},
        {"org.freedesktop.DBus.Properties", "GetAll", [] { return accessibleProperties(); }, "({'Name': <'OK'>},)", true},
        {"org.freedesktop.DBus.Properties", "Set", [] { return propertySet(valueInterface, "CurrentValue", g_variant_new_double(2)); },
            nullptr, false},
    };
    for (const auto& row : cases) {
        const auto request = row.build();
        SCOPED_TRACE(std::string(row.interface) + " " + row.member + " " + argumentType(request));
        const auto& call = *request.call;
        EXPECT_STREQ(call.interface, row.interface);
        EXPECT_STREQ(call.member, row.member);
        EXPECT_EQ(argumentType(request), call.argumentType);
        // A call that may change what reads answer must never be answered from a read scope.
        EXPECT_EQ(call.reads(), row.reads);
        if (!row.reply) {
            EXPECT_EQ(call.replyType, nullptr);
            continue;
        }
        auto reply = parsed(call.replyType, row.reply);
        ASSERT_TRUE(reply) << "the sample reply is not of the type " << call.replyType;
        AtspiReplyStore store;
        store.record(AtspiReplyStore::key(bus, path, request), sharedVariant(reply.get()));
        const auto again = row.build();
        const auto found = store.lookup(bus, path, again);
        ASSERT_EQ(found.outcome, AtspiReplyStore::Outcome::answered);
        EXPECT_TRUE(g_variant_equal(found.reply.get(), reply.get()));
        EXPECT_EQ(store.lookup(bus, "/org/a11y/atspi/accessible/8", again).outcome, AtspiReplyStore::Outcome::unknown);
        EXPECT_EQ(store.lookup(":1.43", path, again).outcome, AtspiReplyStore::Outcome::unknown);
    }
}

TEST(AtspiCalls, RequestsBuiltApartForOneCallShareAKeyAndOtherCallsNever)
{
    using namespace AtspiCalls;
    const auto keyOf = [](const Request& request) { return AtspiReplyStore::key(bus, path, request); };
    const auto fresh = [](const Signature& call, GVariant* arguments) { return Request{&call, ownedVariant(arguments)}; };
    // The same arguments held in serialised form, as a reply or a message carries them.
    const auto serialised = [](const Signature& call, GVariant* arguments) {
        const auto owned = ownedVariant(arguments);
        GBytes* bytes = g_variant_get_data_as_bytes(owned.get());
        auto flat = ownedVariant(g_variant_new_from_bytes(g_variant_get_type(owned.get()), bytes, TRUE));
        g_bytes_unref(bytes);
        return Request{&call, std::move(flat)};
    };
    struct Same {
        const char* what;
        Request first;
        Request second;
    };
    const Same same[] = {
        {"shared and made frame arguments", screenExtents(), fresh(getExtents, g_variant_new("(u)", 0u))},
        {"shared and serialised frame arguments", screenExtents(), serialised(getExtents, g_variant_new("(u)", 0u))},
        {"an accessible property through either builder", accessibleProperty("Name"), property(accessibleInterface, "Name")},
        {"a shared and a made property read", accessibleProperty("ChildCount"),
            fresh(getProperty, g_variant_new("(ss)", accessibleInterface, "ChildCount"))},
        {"an unshared accessible property", accessibleProperty("Locale"),
            fresh(getProperty, g_variant_new("(ss)", accessibleInterface, "Locale"))},
        {"the whole text", wholeText(), serialised(getText, g_variant_new("(ii)", 0, -1))},
        {"an index", indexed(getChildAtIndex, 70000), fresh(getChildAtIndex, g_variant_new("(i)", 70000))},
    };
    for (const auto& row : same)
        EXPECT_EQ(keyOf(row.first), keyOf(row.second)) << row.what;
    struct Different {
        const char* what;
        Request first;
        Request second;
    };
    const Different different[] = {
        {"two properties", accessibleProperty("Name"), accessibleProperty("Description")},
        {"one property of two interfaces", property(actionInterface, "NActions"), property(valueInterface, "NActions")},
        {"two indexes", indexed(getActionName, 0), indexed(getActionName, 1)},
        {"one index to two members", indexed(getActionName, 0), indexed(doAction, 0)},
        {"one member of two interfaces", indexed(getChildAtIndex, 0), indexed(getSelectedChild, 0)},
        {"frames in two coordinate types", screenExtents(), fresh(getExtents, g_variant_new("(u)", 1u))},
        {"no arguments and arguments", request(getText), wholeText()},
    };
    for (const auto& row : different)
        EXPECT_NE(keyOf(row.first), keyOf(row.second)) << row.what;
}

TEST(AtspiCalls, RepliesAreReadAsTheirCallsDescribeThemAndOtherTypesGiveNothing)
{
    using namespace AtspiCalls;
    const auto role = ownedVariant(g_variant_new("(u)", static_cast<guint32>(ATSPI_ROLE_DOCUMENT_FRAME)));
    EXPECT_EQ(getRole.decode(role.get()), ATSPI_ROLE_DOCUMENT_FRAME);
    const auto count = parsed("(i)", "(-1,)");
    EXPECT_EQ(getIndexInParent.decode(count.get()), -1);
    const auto yes = parsed("(b)", "(true,)");
    const auto no = parsed("(b)", "(false,)");
    EXPECT_TRUE(doAction.decode(yes.get()));
    EXPECT_FALSE(doAction.decode(no.get()));
    const auto range = parsed("(ii)", "(3, 9)");
    EXPECT_EQ(getSelection.decode(range.get()), (std::pair<std::int32_t, std::int32_t>{3, 9}));
    const auto attributes = parsed("(a{ss})", "({'level': '2', 'placeholder-text': 'Search'},)");
    EXPECT_EQ(getAttributes.decode(attributes.get()), (std::map<std::string, std::string>{{"level", "2"}, {"placeholder-text", "Search"}}));
    const auto value = parsed("(v)", "(<2.5>,)");
    const auto unboxed = getProperty.decode(value.get());
    ASSERT_TRUE(unboxed);
    EXPECT_EQ(g_variant_get_double(unboxed.get()), 2.5);
    const auto nullReference = parsed("((so))", "(('', objectpath '/org/a11y/atspi/null'),)");
    EXPECT_FALSE(getAccessibleAtPoint.decode(nullReference.get()));

    const auto text = parsed("(s)", "('7',)");
    EXPECT_FALSE(getRole.decode(text.get()));
    EXPECT_FALSE(getIndexInParent.decode(text.get()));
    EXPECT_FALSE(doAction.decode(text.get()));
    EXPECT_FALSE(getSelection.decode(text.get()));
    EXPECT_TRUE(getAttributes.decode(text.get()).empty());
    EXPECT_FALSE(getProperty.decode(text.get()));
}

} // namespace
} // namespace orvane
