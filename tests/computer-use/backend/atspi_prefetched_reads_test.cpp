// The subtree prefetch asks for exactly what the live reads ask: an application in this process (a
// GDBus server on a private socket, run by its own thread, exporting a small window over AT-SPI's
// interfaces) is read object by object through AtspiObject, then prefetched, then read again with
// the prefetch published. The second reading must send nothing and answer what the first did, for
// every toolkit profile (bulk cache, GetAll, one Get each, actions listed or named one by one).
// And the same of the read preload, whose replies a read scope keeps.

#include "support/gdbus_test_server.hpp"
#include "linux/dbus/dbus_call_tally.hpp"
#include "linux/atspi/atspi_accessibility.hpp"
#include "linux/atspi/atspi_calls.hpp"
#include "linux/atspi/atspi_object.hpp"
#include "linux/atspi/atspi_read_preload.hpp"
#include "linux/atspi/atspi_reply_cache.hpp"
#include "linux/atspi/atspi_role_table.hpp"
#include "linux/atspi/atspi_subtree_prefetch.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

constexpr int callTimeoutMilliseconds = 5000;
// The application's name on the bus, as its references give it.
constexpr const char* applicationBus = ":1.42";
constexpr const char* objectsPath = "/org/a11y/atspi/accessible";
constexpr const char* windowPath = "/org/a11y/atspi/accessible/1";

constexpr const char* introspection = R"xml(<node>
<interface name="org.a11y.atspi.Accessible">
  <method name="GetRole"><arg type="u" direction="out"/></method>
  <method name="GetState"><arg type="au" direction="out"/></method>
  <method name="GetInterfaces"><arg type="as" direction="out"/></method>
  <method name="GetChildren"><arg type="a(so)" direction="out"/></method>
  <method name="GetAttributes"><arg type="a{ss}" direction="out"/></method>
  <method name="GetLocalizedRoleName"><arg type="s" direction="out"/></method>
  <property name="Name" type="s" access="read"/>
  <property name="Description" type="s" access="read"/>
  <property name="ChildCount" type="i" access="read"/>
</interface>
<interface name="org.a11y.atspi.Component">
  <method name="GetExtents"><arg type="u" direction="in"/><arg type="(iiii)" direction="out"/></method>
</interface>
<interface name="org.a11y.atspi.Action">
  <method name="GetActions"><arg type="a(sss)" direction="out"/></method>
  <method name="GetName"><arg type="i" direction="in"/><arg type="s" direction="out"/></method>
  <property name="NActions" type="i" access="read"/>
</interface>
<interface name="org.a11y.atspi.Text">
  <method name="GetText"><arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="s" direction="out"/></method>
</interface>
<interface name="org.a11y.atspi.EditableText"/>
<interface name="org.a11y.atspi.Value">
  <property name="CurrentValue" type="d" access="read"/>
</interface>
<interface name="org.a11y.atspi.Hyperlink">
  <method name="GetURI"><arg type="i" direction="in"/><arg type="s" direction="out"/></method>
</interface>
<interface name="org.a11y.atspi.Cache">
  <method name="GetItems"><arg type="a((so)(so)(so)iiassusau)" direction="out"/></method>
</interface>
<interface name="org.a11y.atspi.Application">
  <method name="GetApplicationBusAddress"><arg type="s" direction="out"/></method>
</interface>
</node>)xml";

// One object of the window: its node name under objectsPath and what it answers.
struct Exported {
    const char* node;
    AtspiRole role;
    const char* name;
    std::vector<const char*> interfaces;
    std::vector<const char*> children;
    // Localised action names; the names GetName gives are "do" + the index.
    std::vector<const char*> actions;
    const char* text = "";
    double value = 0;
};

std::vector<Exported> window()
{
    const auto accessible = "org.a11y.atspi.Accessible";
    const auto component = "org.a11y.atspi.Component";
    return {
        {"1", ATSPI_ROLE_FRAME, "Settings", {accessible, component}, {"2", "3", "4", "5", "6", "7"}, {}},
        {"2", ATSPI_ROLE_PUSH_BUTTON, "OK", {accessible, component, "org.a11y.atspi.Action"}, {}, {"click", ""}},
        {"3", ATSPI_ROLE_ENTRY, "Name", {accessible, component, "org.a11y.atspi.Text", "org.a11y.atspi.EditableText"}, {}, {}, "Ada"},
        {"4", ATSPI_ROLE_LINK, "Help", {accessible, component, "org.a11y.atspi.Hyperlink", "org.a11y.atspi.Action"}, {}, {"jump"}},
        {"5", ATSPI_ROLE_SLIDER, "Volume", {accessible, component, "org.a11y.atspi.Value"}, {}, {}, "", 0.25},
        {"6", ATSPI_ROLE_HEADING, "Audio", {accessible, component, "org.a11y.atspi.Text"}, {}, {}, "Audio"},
        // A role the vocabulary lacks keeps the toolkit's localised role name.
        {"7", ATSPI_ROLE_CHART, "Levels", {accessible}, {}, {}},
    };
}

std::string pathOf(const char* node)
{
    return std::string(objectsPath) + "/" + node;
}

// The application: answers every AT-SPI call of the window's objects, and the bulk cache.
class Application {
public:
    Application() : objects_(window()), nodes_(g_dbus_node_info_new_for_xml(introspection, nullptr)) {}
    ~Application() { g_dbus_node_info_unref(nodes_); }
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    bool listening() const { return server_.listening(); }
    const std::string& address() const { return server_.address(); }
    const std::vector<Exported>& objects() const { return objects_; }

private:
    const Exported* find(const gchar* path) const
    {
        for (const auto& object : objects_) {
            if (pathOf(object.node) == path)
                return &object;
        }
        return nullptr;
    }

    static GVariant* states()
    {
        const guint32 words[2]
            = {1u << ATSPI_STATE_ENABLED | 1u << ATSPI_STATE_SENSITIVE | 1u << ATSPI_STATE_SHOWING | 1u << ATSPI_STATE_VISIBLE, 0};
        return g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, words, 2, sizeof(guint32));
    }

    static GVariant* interfaceNames(const Exported& object)
    {
        return g_variant_new_strv(object.interfaces.data(), static_cast<gssize>(object.interfaces.size()));
    }

    GVariant* items() const
    {
        GVariantBuilder items;
        g_variant_builder_init(&items, G_VARIANT_TYPE("a((so)(so)(so)iiassusau)"));
        for (const auto& object : objects_) {
            std::string parent = pathOf("0");
            int index = 0;
            for (const auto& candidate : objects_) {
                for (std::size_t position = 0; position < candidate.children.size(); ++position) {
                    if (std::string_view(candidate.children[position]) == object.node) {
                        parent = pathOf(candidate.node);
                        index = static_cast<int>(position);
                    }
                }
            }
            g_variant_builder_add(&items, "((so)(so)(so)ii@assu@s@au)", applicationBus, pathOf(object.node).c_str(), applicationBus,
                "/org/a11y/atspi/accessible/root", applicationBus, parent.c_str(), index, static_cast<gint32>(object.children.size()),
                interfaceNames(object), object.name, static_cast<guint32>(object.role), g_variant_new_string(""), states());
        }
        return g_variant_new("(a((so)(so)(so)iiassusau))", &items);
    }

    void exportOn(GDBusConnection* connection)
    {
        static const GDBusSubtreeVTable subtree = {&Application::enumerate, &Application::introspect, &Application::dispatch, {}};
        g_dbus_connection_register_subtree(connection, objectsPath, &subtree, G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES, this,
            nullptr, nullptr);
        static const GDBusInterfaceVTable cache = {&Application::onMethodCall, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection, AtspiNames::cachePath,
            g_dbus_node_info_lookup_interface(nodes_, "org.a11y.atspi.Cache"), &cache, this, nullptr, nullptr);
    }

    static gchar** enumerate(GDBusConnection*, const gchar*, const gchar*, gpointer data)
    {
        auto& self = *static_cast<Application*>(data);
        GPtrArray* nodes = g_ptr_array_new();
        g_ptr_array_add(nodes, g_strdup("root"));
        for (const auto& object : self.objects_)
            g_ptr_array_add(nodes, g_strdup(object.node));
        g_ptr_array_add(nodes, nullptr);
        return reinterpret_cast<gchar**>(g_ptr_array_free(nodes, FALSE));
    }

    static GDBusInterfaceInfo** introspect(GDBusConnection*, const gchar*, const gchar*, const gchar* node, gpointer data)
    {
        auto& self = *static_cast<Application*>(data);
        GPtrArray* infos = g_ptr_array_new();
        const auto add = [&](const char* name) {
            if (auto* info = g_dbus_node_info_lookup_interface(self.nodes_, name))
                g_ptr_array_add(infos, g_dbus_interface_info_ref(info));
        };
        if (node && std::string_view(node) == "root") {
            add("org.a11y.atspi.Accessible");
            add("org.a11y.atspi.Application");
        }
        for (const auto& object : self.objects_) {
            if (node && std::string_view(node) == object.node) {
                for (const char* name : object.interfaces)
                    add(name);
            }
        }
        g_ptr_array_add(infos, nullptr);
        return reinterpret_cast<GDBusInterfaceInfo**>(g_ptr_array_free(infos, FALSE));
    }

    static const GDBusInterfaceVTable* dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        gpointer* userData, gpointer data)
    {
        static const GDBusInterfaceVTable vtable = {&Application::onMethodCall, &Application::onGetProperty, nullptr, {}};
        *userData = data;
        return &vtable;
    }

    static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* property, GError** error,
        gpointer data)
    {
        const auto* object = static_cast<Application*>(data)->find(path);
        const std::string_view name = property;
        if (object && name == "Name")
            return g_variant_new_string(object->name);
        if (object && name == "Description")
            return g_variant_new_string("");
        if (object && name == "ChildCount")
            return g_variant_new_int32(static_cast<gint32>(object->children.size()));
        if (object && name == "NActions")
            return g_variant_new_int32(static_cast<gint32>(object->actions.size()));
        if (object && name == "CurrentValue")
            return g_variant_new_double(object->value);
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
        return nullptr;
    }

    static void onMethodCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method, GVariant*,
        GDBusMethodInvocation* invocation, gpointer data)
    {
        auto& self = *static_cast<Application*>(data);
        const std::string_view member = method;
        if (member == "GetItems") {
            g_dbus_method_invocation_return_value(invocation, self.items());
            return;
        }
        const auto* object = self.find(path);
        if (!object) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "no such object");
            return;
        }
        GVariant* reply = nullptr;
        if (member == "GetRole")
            reply = g_variant_new("(u)", static_cast<guint32>(object->role));
        else if (member == "GetState")
            reply = g_variant_new("(@au)", states());
        else if (member == "GetInterfaces")
            reply = g_variant_new("(@as)", interfaceNames(*object));
        else if (member == "GetChildren") {
            GVariantBuilder children;
            g_variant_builder_init(&children, G_VARIANT_TYPE("a(so)"));
            for (const char* child : object->children)
                g_variant_builder_add(&children, "(so)", applicationBus, pathOf(child).c_str());
            reply = g_variant_new("(a(so))", &children);
        } else if (member == "GetAttributes") {
            reply = g_variant_new_parsed(object->role == ATSPI_ROLE_HEADING ? "({'level': '2'},)" : "({'placeholder-text': 'Your name'},)");
        } else if (member == "GetLocalizedRoleName")
            reply = g_variant_new("(s)", "chart");
        else if (member == "GetExtents")
            reply = g_variant_new("((iiii))", 10 * object->node[0], 20, 80, 24);
        else if (member == "GetActions") {
            GVariantBuilder actions;
            g_variant_builder_init(&actions, G_VARIANT_TYPE("a(sss)"));
            for (const char* action : object->actions)
                g_variant_builder_add(&actions, "(sss)", action, "", "");
            reply = g_variant_new("(a(sss))", &actions);
        } else if (member == "GetName")
            reply = g_variant_new("(s)", "activate");
        else if (member == "GetText")
            reply = g_variant_new("(s)", object->text);
        else if (member == "GetURI")
            reply = g_variant_new("(s)", "https://example.org/help");
        if (!reply) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no such method");
            return;
        }
        g_dbus_method_invocation_return_value(invocation, reply);
    }

    std::vector<Exported> objects_;
    GDBusNodeInfo* nodes_;
    // Last: it stops its thread before the rest goes.
    testing::GDBusTestServer server_{"prefetched-reads", [this](GDBusConnection* connection) { exportOn(connection); }};
};

// Sends each read to the application on a connection of its own and counts what it sends.
class CountingChannel final : public AtspiObject::Channel {
public:
    CountingChannel(const std::string& address, AtspiToolkitProfile profile) : profile_(profile)
    {
        connection_.reset(g_dbus_connection_new_for_address_sync(address.c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr,
            nullptr, nullptr));
    }
    bool connected() const { return connection_ != nullptr; }

    AtspiReplyCache& replyCache() override { return cache_; }
    OwnedVariant send(const std::string&, const std::string& path, const AtspiCalls::Request& request) override
    {
        const auto& call = *request.call;
        const OwnedChars arguments(request.arguments ? g_variant_print(request.arguments.get(), FALSE) : g_strdup(""));
        sent_.push_back(std::string(call.member) + " " + arguments.get() + " of " + path);
        return OwnedVariant(g_dbus_connection_call_sync(connection_.get(), nullptr, path.c_str(), call.interface, call.member,
            request.arguments.get(), call.replyType ? G_VARIANT_TYPE(call.replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE,
            callTimeoutMilliseconds, nullptr, nullptr));
    }
    AtspiToolkitProfile profileOf(const std::string&) override { return profile_; }
    // Every call sent so far: its member, arguments and object.
    const std::vector<std::string>& sent() const { return sent_; }

private:
    OwnedObject<GDBusConnection> connection_;
    AtspiReplyCache cache_;
    AtspiToolkitProfile profile_;
    std::vector<std::string> sent_;
};

// What the rendering of an object reads, as text: its facts, then what its role and interfaces
// call for, as AtspiAccessibility asks them.
std::string readingOf(AtspiObject& object)
{
    std::ostringstream text;
    const auto roleAndStates = object.roleAndStates();
    const auto interfaces = object.interfaces();
    if (!roleAndStates || !interfaces)
        return "unanswered";
    text << "role " << roleAndStates->role << " states " << roleAndStates->states.to_string() << "\n";
    text << "name " << object.stringProperty(AtspiNames::accessibleInterface, "Name").value_or("-") << "\n";
    text << "description " << object.stringProperty(AtspiNames::accessibleInterface, "Description").value_or("-") << "\n";
    text << "child count " << object.integerProperty(AtspiNames::accessibleInterface, "ChildCount").value_or(-1) << "\n";
    for (const auto& child : object.children().value_or(ElementList{}))
        text << "child " << child.as<AtspiElementReference>()->path() << "\n";
    const auto role = AtspiRoleTable::vocabularyRole(roleAndStates->role, false);
    if (interfaces->contains(AtspiNames::componentInterface)) {
        const auto frame = object.extents();
        text << "frame " << (frame ? std::to_string(frame->origin.x) + " " + std::to_string(frame->size.width) : "-") << "\n";
    }
    if (interfaces->contains(AtspiNames::actionInterface)) {
        for (const auto& action : object.atspiActions())
            text << "action " << action << "\n";
    }
    if (interfaces->contains(AtspiNames::textInterface) && AtspiAccessibility::valueComesFromText(role))
        text << "text " << object.text().value_or("-") << "\n";
    if (interfaces->contains(AtspiNames::editableTextInterface) || role == "AXHeading") {
        for (const auto& [key, value] : object.attributes())
            text << "attribute " << key << "=" << value << "\n";
    }
    if (interfaces->contains(AtspiNames::valueInterface)) {
        const auto value = object.property(AtspiNames::valueInterface, "CurrentValue");
        text << "value " << (value ? g_variant_get_double(value.get()) : -1) << "\n";
    }
    if (interfaces->contains(AtspiNames::hyperlinkInterface) && AtspiAccessibility::hasURL(role)) {
        const auto uri = object.call(AtspiCalls::firstURI());
        text << "uri " << (uri ? AtspiCalls::getURI.decode(uri.get()) : "-") << "\n";
    }
    if (!AtspiRoleTable::mapping(roleAndStates->role)) {
        const auto localized = object.call(AtspiCalls::request(AtspiCalls::getLocalizedRoleName));
        text << "localized role " << (localized ? AtspiCalls::getLocalizedRoleName.decode(localized.get()) : "-") << "\n";
    }
    return text.str();
}

// What an action's effect check reads of an object, which the preload reads ahead into the scope.
std::string commonReadingOf(AtspiObject::Channel& channel, AtspiObject& object)
{
    std::ostringstream text;
    const auto roleAndStates = object.roleAndStates();
    const auto interfaces = object.interfaces();
    if (!roleAndStates || !interfaces)
        return "unanswered";
    text << "role " << roleAndStates->role << " states " << roleAndStates->states.to_string() << "\n";
    text << "name " << object.stringProperty(AtspiNames::accessibleInterface, "Name").value_or("-") << "\n";
    text << "child count " << object.integerProperty(AtspiNames::accessibleInterface, "ChildCount").value_or(-1) << "\n";
    for (const auto& child : object.children().value_or(ElementList{})) {
        AtspiObject shown(channel, *child.as<AtspiElementReference>());
        text << "child " << child.as<AtspiElementReference>()->path() << " states "
             << shown.states().value_or(AtspiReplies::States{}).to_string() << "\n";
    }
    const auto role = AtspiRoleTable::vocabularyRole(roleAndStates->role, false);
    if (interfaces->contains(AtspiNames::componentInterface)) {
        const auto frame = object.extents();
        text << "frame " << (frame ? std::to_string(frame->origin.x) + " " + std::to_string(frame->size.width) : "-") << "\n";
    }
    if (interfaces->contains(AtspiNames::textInterface) && AtspiAccessibility::valueComesFromText(role))
        text << "text " << object.text().value_or("-") << "\n";
    if (interfaces->contains(AtspiNames::valueInterface)) {
        const auto value = object.property(AtspiNames::valueInterface, "CurrentValue");
        text << "value " << (value ? g_variant_get_double(value.get()) : -1) << "\n";
    }
    return text.str();
}

TEST(AtspiPrefetchedReads, WhatThePreloadReadIntoTheScopeAnswersTheCommonReadsWithoutACall)
{
    Application application;
    ASSERT_TRUE(application.listening());
    CountingChannel channel(application.address(), AtspiToolkitProfile::of("gtk", "3.24"));
    ASSERT_TRUE(channel.connected());
    std::map<std::string, std::string> live;
    std::vector<AtspiReplies::Reference> objects;
    for (const auto& exported : application.objects()) {
        AtspiObject object(channel, applicationBus, pathOf(exported.node));
        live[exported.node] = commonReadingOf(channel, object);
        objects.push_back({applicationBus, pathOf(exported.node)});
    }

    std::string error;
    auto socket = DBusSocket::open(application.address(), DBusSocket::Peer::application, error);
    ASSERT_TRUE(socket) << error;
    DBusCallTally preloadCalls;
    const auto scope = channel.replyCache().beginScope();
    ASSERT_TRUE(scope);
    EXPECT_TRUE(
        AtspiReadPreload(*socket, preloadCalls, callTimeoutMilliseconds).run(objects, channel.replyCache().sources().scope->replies()).empty());
    const auto sentBefore = channel.sent().size();
    for (const auto& exported : application.objects()) {
        AtspiObject object(channel, applicationBus, pathOf(exported.node));
        EXPECT_EQ(commonReadingOf(channel, object), live[exported.node]) << exported.node;
    }
    const std::vector<std::string> unanswered(channel.sent().begin() + static_cast<std::ptrdiff_t>(sentBefore), channel.sent().end());
    EXPECT_EQ(unanswered, std::vector<std::string>{}) << "reads the preload did not answer";
}

TEST(AtspiPrefetchedReads, WhatThePrefetchFetchedAnswersEveryReadOfTheRenderingWithoutACall)
{
    Application application;
    ASSERT_TRUE(application.listening());
    struct Case {
        const char* toolkit;
        AtspiToolkitProfile profile;
    };
    const Case cases[] = {
        {"GTK 3: bulk cache, GetAll", AtspiToolkitProfile::of("gtk", "3.24")},
        {"Chromium: GetAll, actions listed", AtspiToolkitProfile::of("Chromium", "120")},
        {"Gecko: GetAll, actions named one by one, text in blocks", AtspiToolkitProfile::of("Gecko", "115")},
        {"Qt: one Get each", AtspiToolkitProfile::of("Qt", "5.15")},
        {"unnamed: one Get each, actions named one by one", AtspiToolkitProfile::unnamed()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.toolkit);
        CountingChannel channel(application.address(), row.profile);
        ASSERT_TRUE(channel.connected());
        std::map<std::string, std::string> live;
        for (const auto& exported : application.objects()) {
            AtspiObject object(channel, applicationBus, pathOf(exported.node));
            live[exported.node] = readingOf(object);
            EXPECT_NE(live[exported.node], "unanswered") << exported.node;
        }
        ASSERT_FALSE(channel.sent().empty());

        std::string error;
        auto socket = DBusSocket::open(application.address(), DBusSocket::Peer::application, error);
        ASSERT_TRUE(socket) << error;
        DBusCallTally prefetchCalls;
        AtspiSubtreePrefetch prefetch(*socket, prefetchCalls, callTimeoutMilliseconds);
        const auto lease = channel.replyCache().publish(prefetch.run(applicationBus, windowPath, SubtreePrefetchLimits{}, row.profile));
        const auto sentBefore = channel.sent().size();
        for (const auto& exported : application.objects()) {
            AtspiObject object(channel, applicationBus, pathOf(exported.node));
            EXPECT_EQ(readingOf(object), live[exported.node]) << exported.node;
        }
        const std::vector<std::string> unanswered(channel.sent().begin() + static_cast<std::ptrdiff_t>(sentBefore), channel.sent().end());
        EXPECT_EQ(unanswered, std::vector<std::string>{}) << "reads the prefetch did not answer";
    }
}

} // namespace
} // namespace orvane
