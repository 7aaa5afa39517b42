#include "linux/atspi/atspi_accessibility.hpp"

#include "linux/atspi/atspi_calls.hpp"
#include "linux/atspi/atspi_names.hpp"
#include "linux/atspi/atspi_object.hpp"
#include "linux/atspi/atspi_role_table.hpp"
#include "linux/atspi/atspi_subtree_prefetch.hpp"
#include "linux/atspi/atspi_focus_search.hpp"
#include "linux/atspi/atspi_focused_element.hpp"
#include "linux/atspi/atspi_gecko_tree.hpp"
#include "linux/atspi/atspi_hit_test.hpp"
#include "linux/atspi/atspi_read_preload.hpp"
#include "linux/atspi/atspi_row_search.hpp"
#include "linux/atspi/atspi_replies.hpp"
#include "core/actions/accessibility_text_range.hpp"
#include "core/windows/managed_window_matching.hpp"
#include "core/support/unicode_case.hpp"
#include "core/support/utf8.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <sstream>
#include <set>
#include <unistd.h>

namespace orvane {

namespace {

using AtspiNames::accessibleInterface;
using AtspiNames::actionInterface;
using AtspiNames::componentInterface;
using AtspiNames::selectionInterface;
using AtspiNames::textInterface;
using AtspiNames::rootPath;
using AtspiNames::propertiesInterface;
using AtspiNames::valueInterface;

constexpr const char* registryBus = "org.a11y.atspi.Registry";
// The session-wide switches that tell toolkits an assistive technology is listening.
constexpr const char* statusProperties[] = {"IsEnabled", "ScreenReaderEnabled"};

OwnedObject<GDBusConnection> openBus(const std::string& address)
{
    OwnedObject<GDBusConnection> opened(g_dbus_connection_new_for_address_sync(address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    if (opened)
        g_dbus_connection_set_exit_on_close(opened.get(), FALSE);
    return opened;
}

Element elementFor(std::string busName, std::string path)
{
    return AtspiElementReference::element(std::move(busName), std::move(path));
}

std::optional<Element> elementFromReference(GVariant* reference)
{
    return AtspiElementReference::fromReference(reference);
}

using States = AtspiReplies::States;

bool isWindowRole(std::string_view role)
{
    return role == "AXWindow";
}

// UpperCamel of an AT-SPI action name: "scroll up" → "ScrollUp".
std::string upperCamel(std::string_view name)
{
    std::string camel;
    bool upper = true;
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_') {
            upper = true;
            continue;
        }
        camel += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        upper = false;
    }
    return camel;
}

} // namespace

OwnedVariant AtspiAccessibility::send(const std::string& bus, const std::string& path, const AtspiCalls::Request& request)
{
    if (isHeldBack(bus))
        return nullptr;
    const auto connection = this->connection();
    if (!connection)
        return nullptr;
    const auto& call = *request.call;
    callCount_.count(call.interface, call.member);
    GError* error = nullptr;
    // GDBus takes a floating value and keeps any other: the request keeps its own.
    OwnedVariant reply(g_dbus_connection_call_sync(connection.get(), bus.c_str(), path.c_str(), call.interface, call.member,
        request.arguments.get(), call.replyType ? G_VARIANT_TYPE(call.replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        timeoutFor(bus), nullptr, &error));
    // Only an unanswered read tells that the application does not answer: GTK 4 leaves some
    // writes (a text selection) unanswered after carrying them out, and answers reads on.
    if (reply)
        noteAnswered(bus);
    else if (call.reads() && error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        noteUnanswered(bus);
    if (error)
        g_error_free(error);
    return reply;
}

namespace {

// The role as the vocabulary spells it, from the AT-SPI role and states.
std::string axRole(const std::optional<AtspiRole>& role, const States& states, bool isApplicationRoot)
{
    if (!role)
        return "AXUnknown";
    if (isApplicationRoot)
        return "AXApplication";
    return std::string(AtspiRoleTable::vocabularyRole(*role, states.test(ATSPI_STATE_MULTI_LINE)));
}

template <typename Value> AccessibilityReply<AccessibilityValue> found(Value value)
{
    return AccessibilityReply<AccessibilityValue>::success(AccessibilityValue(std::move(value)));
}

AccessibilityReply<AccessibilityValue> noValue()
{
    return AccessibilityReply<AccessibilityValue>::failed(AccessibilityResult::noValue);
}

AccessibilityReply<AccessibilityValue> nonEmptyText(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return noValue();
    return found(*text);
}

// The position of the toolkit's own "select" action, which selects an item where its container
// offers no Selection.
std::optional<std::size_t> selectActionIndex(const std::vector<std::string>& atspiActions)
{
    for (std::size_t index = 0; index < atspiActions.size(); ++index) {
        if (UnicodeCase::lowercased(atspiActions[index]) == "select")
            return index;
    }
    return std::nullopt;
}

} // namespace

AtspiAccessibility::AtspiAccessibility(PrefetchMode prefetchMode, WindowServer* windowServer, ApplicationActivation* activation,
    CallCounter* callCounter)
    : windowServer_(windowServer), activation_(activation),
      windows_(*this, windowServer, [this](const std::string& busName) { return pidOfBus(busName); }),
      focus_(*this, focusTracker_, windows_, [this](const std::string& busName) { return searchFocused(busName); }),
      prefetchMode_(prefetchMode), callCount_(callCounter)
{
}

AtspiAccessibility::~AtspiAccessibility()
{
    std::lock_guard connecting(connectLock_);
    focusTracker_.stop();
    changeJournal_.stop();
}

OwnedObject<GDBusConnection> AtspiAccessibility::connection()
{
    const auto current = [this]() -> OwnedObject<GDBusConnection> {
        std::lock_guard guard(lock_);
        if (connection_ && !g_dbus_connection_is_closed(connection_.get()))
            return OwnedObject<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(connection_.get())));
        return nullptr;
    };
    if (auto open = current())
        return open;
    // One thread connects at a time; the others wait here, not on the service lock, and take
    // the connection it opened.
    std::lock_guard connecting(connectLock_);
    if (auto open = current())
        return open;
    const auto address = accessibilityBusAddress();
    auto opened = address ? openBus(*address) : nullptr;
    if (!opened)
        return nullptr;
    OwnedObject<GDBusConnection> replaced;
    {
        std::lock_guard guard(lock_);
        replaced = std::move(connection_);
        connection_.reset(G_DBUS_CONNECTION(g_object_ref(opened.get())));
        busAddress_ = *address;
    }
    // Registering the focus events blocks for up to a few round trips: requests already use the
    // new connection meanwhile. Threads still holding the replaced one keep their own reference.
    focusTracker_.start(opened.get());
    changeJournal_.start(opened.get());
    return opened;
}

std::optional<std::string> AtspiAccessibility::accessibilityBusAddress()
{
    OwnedObject<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!session)
        return std::nullopt;
    OwnedVariant reply(g_dbus_connection_call_sync(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, connectTimeoutMilliseconds, nullptr, nullptr));
    if (!reply)
        return std::nullopt;
    const gchar* address = nullptr;
    g_variant_get(reply.get(), "(&s)", &address);
    return std::string(address);
}

OwnedObject<GDBusConnection> AtspiAccessibility::openAccessibilityBus()
{
    const auto address = accessibilityBusAddress();
    return address ? openBus(*address) : nullptr;
}

std::unique_ptr<DBusSocket> AtspiAccessibility::takeBusSocket()
{
    if (!connection())
        return nullptr;
    std::string address;
    std::unique_ptr<DBusSocket> idle;
    {
        std::lock_guard guard(lock_);
        address = busAddress_;
        idle = std::move(idleBusSocket_);
    }
    if (idle && idle->isOpen())
        return idle;
    std::string error;
    return DBusSocket::open(address, DBusSocket::Peer::messageBus, error);
}

void AtspiAccessibility::giveBackBusSocket(std::unique_ptr<DBusSocket> socket)
{
    if (!socket || socket->isBroken())
        return;
    std::lock_guard guard(lock_);
    if (!idleBusSocket_)
        idleBusSocket_ = std::move(socket);
}

// A socket to the accessibility bus for the length of one pipelined read.
class AtspiAccessibility::BusSocketLease {
public:
    explicit BusSocketLease(AtspiAccessibility& service) : service_(service), socket_(service.takeBusSocket()) {}
    ~BusSocketLease() { service_.giveBackBusSocket(std::move(socket_)); }
    BusSocketLease(const BusSocketLease&) = delete;
    BusSocketLease& operator=(const BusSocketLease&) = delete;

    explicit operator bool() const { return socket_ != nullptr; }
    DBusSocket& operator*() const { return *socket_; }

private:
    AtspiAccessibility& service_;
    std::unique_ptr<DBusSocket> socket_;
};

bool AtspiAccessibility::announceAssistiveTechnology()
{
    OwnedObject<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!session)
        return false;
    bool announced = true;
    for (const char* property : statusProperties) {
        callCount_.count(propertiesInterface, "Set");
        OwnedVariant reply(g_dbus_connection_call_sync(session.get(), "org.a11y.Bus", "/org/a11y/bus", propertiesInterface, "Set",
            g_variant_new("(ssv)", "org.a11y.Status", property, g_variant_new_boolean(TRUE)), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
            callTimeoutMilliseconds, nullptr, nullptr));
        announced = announced && reply;
    }
    return announced;
}

namespace {

// The state letter of /proc/PID/stat ('R', 'S', 'T'...), absent when it cannot be read.
std::optional<char> processState(std::int32_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid <= 0 || !std::getline(stat, line))
        return std::nullopt;
    // The command name may hold spaces and parentheses: the state follows the last ") ".
    const auto afterName = line.rfind(") ");
    if (afterName == std::string::npos || afterName + 2 >= line.size())
        return std::nullopt;
    return line[afterName + 2];
}

// Stopped by a signal ('T') or by a debugger ('t').
bool processIsStopped(std::optional<std::int32_t> pid)
{
    const auto state = pid ? processState(*pid) : std::nullopt;
    return state == 'T' || state == 't';
}

} // namespace

bool AtspiAccessibility::isHeldBack(const std::string& busName)
{
    Unanswered unanswered;
    std::optional<std::int32_t> pid;
    {
        std::lock_guard guard(lock_);
        const auto found = unansweredByBus_.find(busName);
        if (found == unansweredByBus_.end())
            return false;
        unanswered = found->second;
        if (const auto known = pidsByBus_.find(busName); known != pidsByBus_.end())
            pid = known->second;
    }
    const bool stopped = processIsStopped(pid);
    if (stopped
        || (!unanswered.stopped && std::chrono::steady_clock::now() - unanswered.at < std::chrono::milliseconds(unansweredHoldMilliseconds)))
        return true;
    std::lock_guard guard(lock_);
    unansweredByBus_.erase(busName);
    return false;
}

void AtspiAccessibility::beginRequest()
{
    // Stopped processes stay held back by their state, which isHeldBack() reads afresh.
    std::lock_guard guard(lock_);
    unansweredByBus_.clear();
}

void AtspiAccessibility::noteAnswered(const std::string& busName)
{
    std::lock_guard guard(lock_);
    unansweredByBus_.erase(busName);
}

void AtspiAccessibility::noteUnanswered(const std::string& busName)
{
    std::optional<std::int32_t> pid;
    {
        std::lock_guard guard(lock_);
        if (const auto known = pidsByBus_.find(busName); known != pidsByBus_.end())
            pid = known->second;
    }
    const bool stopped = processIsStopped(pid);
    // A toolkit may leave one method unanswered and answer everything else (GTK 4 does, now and
    // then): the application is held back only when it leaves a plain read of its root unanswered
    // too.
    if (!stopped && answersLivenessProbe(busName))
        return;
    std::lock_guard guard(lock_);
    unansweredByBus_[busName] = {std::chrono::steady_clock::now(), stopped};
}

bool AtspiAccessibility::answersLivenessProbe(const std::string& busName)
{
    const auto connection = this->connection();
    if (!connection)
        return false;
    const auto name = AtspiCalls::accessibleProperty("Name");
    callCount_.count(name.call->interface, name.call->member);
    OwnedVariant reply(g_dbus_connection_call_sync(connection.get(), busName.c_str(), rootPath, name.call->interface, name.call->member,
        name.arguments.get(), G_VARIANT_TYPE(name.call->replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, livenessProbeMilliseconds, nullptr,
        nullptr));
    return reply != nullptr;
}

ApplicationResponse AtspiAccessibility::applicationResponse(std::int32_t pid)
{
    std::vector<std::string> heldBack;
    {
        std::lock_guard guard(lock_);
        for (const auto& [bus, unanswered] : unansweredByBus_) {
            if (const auto known = pidsByBus_.find(bus); known != pidsByBus_.end() && known->second == pid)
                heldBack.push_back(bus);
        }
    }
    std::erase_if(heldBack, [this](const std::string& bus) { return !isHeldBack(bus); });
    if (heldBack.empty())
        return ApplicationResponse::answering;
    // The bus daemon, not the application, tells whether the application is still connected: when
    // the daemon does not answer either, nothing can be told of the application.
    const auto bus = connection();
    if (!bus)
        return ApplicationResponse::answering;
    callCount_.count("org.freedesktop.DBus", "NameHasOwner");
    OwnedVariant reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", heldBack.front().c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        callTimeoutMilliseconds, nullptr, nullptr));
    gboolean connected = FALSE;
    if (reply)
        g_variant_get(reply.get(), "(b)", &connected);
    if (!connected)
        return ApplicationResponse::answering;
    return processIsStopped(pid) ? ApplicationResponse::stopped : ApplicationResponse::unanswered;
}

int AtspiAccessibility::timeoutFor(const std::string& busName)
{
    std::lock_guard guard(lock_);
    auto found = timeoutsByBus_.find(busName);
    return found == timeoutsByBus_.end() ? callTimeoutMilliseconds : found->second;
}

std::optional<std::int32_t> AtspiAccessibility::pidOfBus(const std::string& busName)
{
    {
        std::lock_guard guard(lock_);
        if (auto found = pidsByBus_.find(busName); found != pidsByBus_.end())
            return found->second;
    }
    const auto bus = connection();
    if (!bus || busName.empty())
        return std::nullopt;
    callCount_.count("org.freedesktop.DBus", "GetConnectionUnixProcessID");
    OwnedVariant reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", busName.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        callTimeoutMilliseconds, nullptr, nullptr));
    if (!reply)
        return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply.get(), "(u)", &pid);
    std::lock_guard guard(lock_);
    pidsByBus_[busName] = static_cast<std::int32_t>(pid);
    return static_cast<std::int32_t>(pid);
}

std::optional<AtspiToolkitProfile> AtspiAccessibility::toolkitOf(const std::string& busName)
{
    {
        std::lock_guard guard(lock_);
        if (auto found = toolkitsByBus_.find(busName); found != toolkitsByBus_.end())
            return found->second;
    }
    Object root(*this, AtspiElementReference(busName, rootPath));
    const auto name = root.stringProperty("org.a11y.atspi.Application", "ToolkitName");
    // An application that does not say is asked again next time.
    if (!name)
        return std::nullopt;
    const auto version = root.stringProperty("org.a11y.atspi.Application", "Version");
    const auto toolkit = AtspiToolkitProfile::of(*name, version.value_or(""));
    std::lock_guard guard(lock_);
    toolkitsByBus_[busName] = toolkit;
    return toolkit;
}

ElementList AtspiAccessibility::shownChildren(const std::string& busName, AtspiVisibility::Parent parent, ElementList children)
{
    const auto policy = profileOf(busName).visibility;
    std::erase_if(children, [&](const Element& child) {
        const auto* reference = child.as<AtspiElementReference>();
        // An embedded object of another application is judged by nothing here.
        if (!reference || reference->busName() != busName)
            return false;
        Object object(*this, *reference);
        AtspiVisibility::ChildFacts facts;
        if (const auto states = object.states()) {
            facts.statesKnown = true;
            facts.visible = states->test(ATSPI_STATE_VISIBLE);
            facts.showing = states->test(ATSPI_STATE_SHOWING);
        }
        // Only what offers a component has a frame (ATK's bridge logs a critical for each other asked).
        if (AtspiVisibility::needsFrame(policy, parent, facts)
            && object.interfaces().value_or(AtspiReplies::Interfaces{}).contains(componentInterface)) {
            if (const auto extents = object.extents())
                facts.size = extents->size;
        }
        return AtspiVisibility::isHidden(policy, parent, facts);
    });
    return children;
}

std::optional<std::string> AtspiAccessibility::nameOf(const Object& object)
{
    auto name = object.stringProperty(accessibleInterface, "Name");
    if (name && profileOf(object.bus()).visibility.classNamesAsNames && AtspiVisibility::looksLikeClassName(*name))
        return std::nullopt;
    return name;
}

std::optional<std::string> AtspiAccessibility::chosenItemName(const Object& comboBox)
{
    const auto selectedName = [this](const Object& container) -> std::optional<std::string> {
        if (!container.interfaces().value_or(AtspiReplies::Interfaces{}).contains(selectionInterface))
            return std::nullopt;
        auto reply = container.call(AtspiCalls::indexed(AtspiCalls::getSelectedChild, 0));
        auto item = reply ? AtspiCalls::getSelectedChild.decode(reply.get()) : std::nullopt;
        if (!item)
            return std::nullopt;
        auto name = nameOf(Object(*this, AtspiElementReference(item->bus, item->path)));
        return name && !name->empty() ? name : std::nullopt;
    };
    if (auto name = selectedName(comboBox))
        return name;
    for (const auto& child : comboBox.children().value_or(ElementList{})) {
        const Object list(*this, *child.as<AtspiElementReference>());
        const auto role = list.role();
        if (role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU || role == ATSPI_ROLE_LIST || role == ATSPI_ROLE_LIST_BOX)
            return selectedName(list);
    }
    return std::nullopt;
}

AtspiToolkitProfile AtspiAccessibility::profileOf(const std::string& busName)
{
    return toolkitOf(busName).value_or(AtspiToolkitProfile::unnamed());
}

ElementList AtspiAccessibility::shownGeckoChildren(Object& parent, ElementList children)
{
    const bool inDocument = isInDocument(parent);
    ElementList shown;
    std::vector<std::pair<std::string, bool>> placed;
    for (auto& child : children) {
        const auto* reference = child.as<AtspiElementReference>();
        Object object(*this, *reference);
        const auto roleAndStates = reference->busName() == parent.bus() ? object.roleAndStates() : std::nullopt;
        // What cannot be read is left for the reader to find out.
        if (roleAndStates && !AtspiGeckoTree::showsChild(roleAndStates->states, roleAndStates->role, inDocument))
            continue;
        if (roleAndStates) {
            const auto role = roleAndStates->role;
            placed.emplace_back(reference->path(), inDocument || role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_DOCUMENT_FRAME);
        }
        shown.push_back(std::move(child));
    }
    std::lock_guard guard(lock_);
    if (inDocument_.size() + placed.size() > elementWindowRecordLimit)
        inDocument_.clear();
    for (auto& [path, inside] : placed)
        inDocument_[{parent.bus(), std::move(path)}] = inside;
    return shown;
}

bool AtspiAccessibility::isInDocument(Object& object)
{
    // Up the parents to a document (inside) or a window (outside), unless an object on the way is known.
    std::vector<std::string> visited;
    std::string current = object.path();
    bool inside = false;
    for (int depth = 0; depth < hitTestDepthLimit; ++depth) {
        {
            std::lock_guard guard(lock_);
            if (auto known = inDocument_.find({object.bus(), current}); known != inDocument_.end()) {
                inside = known->second;
                break;
            }
        }
        Object ancestor(*this, AtspiElementReference(object.bus(), current));
        const auto roleAndStates = ancestor.roleAndStates();
        if (!roleAndStates)
            return false;
        visited.push_back(current);
        const auto role = roleAndStates->role;
        if (role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_DOCUMENT_FRAME) {
            inside = true;
            break;
        }
        const auto parent = ancestor.parent();
        const auto* parentReference = parent ? parent->as<AtspiElementReference>() : nullptr;
        if (ancestor.isApplicationRoot() || isWindowRole(axRole(role, roleAndStates->states, false)) || !parentReference
            || parentReference->busName() != object.bus())
            break;
        current = parentReference->path();
    }
    std::lock_guard guard(lock_);
    if (inDocument_.size() + visited.size() > elementWindowRecordLimit)
        inDocument_.clear();
    for (auto& path : visited)
        inDocument_[{object.bus(), std::move(path)}] = inside;
    return inside;
}

std::optional<AtspiAccessibility::TextBlock> AtspiAccessibility::textBlockOf(Object& object)
{
    if (!object.interfaces().value_or(AtspiReplies::Interfaces{}).contains(textInterface))
        return std::nullopt;
    const auto text = object.text();
    if (!text)
        return std::nullopt;
    const bool holdsObjects = text->find(AtspiGeckoTree::embeddedObjectCharacter) != std::string::npos;
    std::vector<std::string> childTexts;
    if (holdsObjects) {
        for (const auto& child : object.children().value_or(ElementList{})) {
            Object embedded(*this, *child.as<AtspiElementReference>());
            childTexts.push_back(embedded.stringProperty(accessibleInterface, "Name").value_or(std::string()));
        }
    }
    auto shown = AtspiGeckoTree::shownText(*text, childTexts);
    if (!shown)
        return std::nullopt;
    return TextBlock{std::move(*shown), holdsObjects};
}

std::optional<std::string> AtspiAccessibility::unfinishedDocumentIn(const AtspiReplyStore& store, const std::string& bus,
    const std::string& path)
{
    // Through the children the prefetch listed: nothing is asked of the application.
    std::deque<std::string> pending{path};
    std::set<std::string> seen;
    while (!pending.empty()) {
        const auto current = std::move(pending.front());
        pending.pop_front();
        if (!seen.insert(current).second)
            continue;
        const auto statesOf = [&](const std::string& object) -> std::optional<States> {
            const auto state = store.lookup(bus, object, AtspiCalls::request(AtspiCalls::getState));
            return state.outcome == AtspiReplyStore::Outcome::answered ? std::optional(AtspiCalls::getState.decode(state.reply.get()))
                                                                       : std::nullopt;
        };
        const auto listed = store.lookup(bus, current, AtspiCalls::request(AtspiCalls::getChildren));
        std::vector<std::string> children;
        if (listed.outcome == AtspiReplyStore::Outcome::answered) {
            for (auto& child : AtspiCalls::getChildren.decode(listed.reply.get())) {
                if (child.bus == bus)
                    children.push_back(std::move(child.path));
            }
        }
        const auto role = store.lookup(bus, current, AtspiCalls::request(AtspiCalls::getRole));
        const auto states = statesOf(current);
        guint32 atspiRole = ATSPI_ROLE_INVALID;
        if (role.outcome == AtspiReplyStore::Outcome::answered)
            atspiRole = AtspiCalls::getRole.decode(role.reply.get()).value_or(ATSPI_ROLE_INVALID);
        if (states && (atspiRole == ATSPI_ROLE_DOCUMENT_WEB || atspiRole == ATSPI_ROLE_DOCUMENT_FRAME)) {
            const auto extents = store.lookup(bus, current, AtspiCalls::screenExtents());
            const auto frame
                = extents.outcome == AtspiReplyStore::Outcome::answered ? AtspiCalls::getExtents.decode(extents.reply.get()) : std::nullopt;
            std::vector<States> childStates;
            for (const auto& child : children)
                childStates.push_back(statesOf(child).value_or(States{}));
            if (AtspiGeckoTree::isUnfinishedDocument(*states, static_cast<AtspiRole>(atspiRole), frame, childStates)) {
                std::lock_guard guard(lock_);
                if (!documentsWaitedFor_.contains({bus, current}))
                    return current;
            }
        }
        for (auto& child : children)
            pending.push_back(std::move(child));
    }
    return std::nullopt;
}

std::vector<Element> AtspiAccessibility::applicationElements()
{
    std::vector<Element> elements;
    std::set<std::int32_t> pids;
    Object registry(*this, AtspiElementReference(registryBus, rootPath));
    for (const auto& child : registry.children().value_or(ElementList{})) {
        const auto& busName = child.as<AtspiElementReference>()->busName();
        const auto pid = pidOfBus(busName);
        // applicationElement(pid) answers a pid's first application.
        if (pid && *pid > 0 && pids.insert(*pid).second)
            elements.push_back(elementFor(busName, rootPath));
    }
    return elements;
}

Element AtspiAccessibility::applicationElement(std::int32_t pid)
{
    Object registry(*this, AtspiElementReference(registryBus, rootPath));
    for (const auto& child : registry.children().value_or(ElementList{})) {
        const auto* reference = child.as<AtspiElementReference>();
        if (pidOfBus(reference->busName()) == pid)
            return elementFor(reference->busName(), rootPath);
    }
    // Like the platform, hand out an element for any pid; this one answers nothing.
    return elementFor("", "pid:" + std::to_string(pid));
}

Element AtspiAccessibility::systemWideElement()
{
    return elementFor("", "system-wide");
}

AccessibilityReply<std::int32_t> AtspiAccessibility::pid(const Element& element)
{
    const auto* reference = element.as<AtspiElementReference>();
    if (!reference || reference->busName().empty())
        return AccessibilityReply<std::int32_t>::failed();
    auto pid = pidOfBus(reference->busName());
    return pid ? AccessibilityReply<std::int32_t>::success(*pid) : AccessibilityReply<std::int32_t>::failed();
}

AccessibilityReply<AccessibilityValue> AtspiAccessibility::copyAttributeValue(const Element& element, std::string_view name)
{
    using Reply = AccessibilityReply<AccessibilityValue>;
    const auto* reference = element.as<AtspiElementReference>();
    if (!reference)
        return Reply::failed();
    if (reference->isSystemWide()) {
        if (name != "AXFocusedApplication" && name != "AXFocusedUIElement" && name != "AXFocusedWindow")
            return noValue();
        if (name == "AXFocusedUIElement") {
            if (auto focused = focus_.lastFocusedInActiveWindow())
                return found(std::move(*focused));
        }
        // The application that announced focus last is most likely the one with the active
        // window: its windows are read first, alone, and only when none of them is active are
        // the others' read (together, inside a read scope), so a busy application elsewhere
        // delays nothing.
        auto apps = applicationElements();
        const auto last = focusTracker_.lastFocused();
        const auto announced = std::find_if(apps.begin(), apps.end(),
            [&](const Element& app) { return last && app.as<AtspiElementReference>()->busName() == last->first; });
        const bool announcedFirst = announced != apps.end();
        if (announcedFirst)
            std::rotate(apps.begin(), announced, std::next(announced));
        const auto others = apps.begin() + (announcedFirst ? 1 : 0);
        for (auto app = apps.begin(); app != apps.end(); ++app) {
            if (app == apps.begin() && announcedFirst)
                preloadElements({*app});
            if (app == others)
                preloadElements(ElementList(others, apps.end()));
            auto window = copyAttributeValue(*app, "AXFocusedWindow");
            if (window.result != AccessibilityResult::success)
                continue;
            if (name == "AXFocusedApplication")
                return found(*app);
            if (name == "AXFocusedWindow")
                return window;
            return focusedElement(app->as<AtspiElementReference>()->busName());
        }
        return noValue();
    }
    Object object(*this, *reference);
    if (name == "AXChildren") {
        if (AtspiRowSearch::longContainerRowCount(object))
            return Reply::failed();
        auto children = object.children();
        if (!children)
            return Reply::failed();
        if (profileOf(reference->busName()).listsHiddenChildren)
            children = shownGeckoChildren(object, std::move(*children));
        const auto parentRole = object.role();
        const auto parent = parentRole == ATSPI_ROLE_MENU || parentRole == ATSPI_ROLE_POPUP_MENU ? AtspiVisibility::Parent::menu
                                                                                                 : AtspiVisibility::Parent::other;
        return found(shownChildren(reference->busName(), parent, std::move(*children)));
    }
    if (name == "AXParent") {
        auto parent = object.property(accessibleInterface, "Parent");
        if (!parent)
            return Reply::failed();
        auto element = elementFromReference(parent.get());
        return element ? found(std::move(*element)) : noValue();
    }
    if (name == "AXPosition" || name == "AXSize") {
        auto extents = object.extents();
        if (!extents)
            return Reply::failed();
        if (name == "AXSize")
            return found(extents->size);
        const auto offset = windows_.extentsOffset(reference->busName(), reference->path());
        return found(Point{extents->origin.x + offset.x, extents->origin.y + offset.y});
    }
    const auto roleAndStates = object.roleAndStates();
    if (!roleAndStates)
        return Reply::failed();
    const auto atspiRole = roleAndStates->role;
    const auto& states = roleAndStates->states;
    auto role = axRole(atspiRole, states, object.isApplicationRoot());
    if (!isWindowRole(role) && windows_.isManagedTopLevel(atspiRole, reference->busName(), reference->path(), PlacementRefresh::never))
        role = "AXWindow";
    // A paragraph that holds its text itself, with no children (LibreOffice's, Gecko's plain
    // ones), is that text: editable text where it can be edited.
    // Gecko's blocks are translated as Gecko's below.
    if (atspiRole == ATSPI_ROLE_PARAGRAPH && !profileOf(reference->busName()).textInBlocks
        && object.integerProperty(accessibleInterface, "ChildCount") == 0
        && object.interfaces().value_or(AtspiReplies::Interfaces{}).contains(textInterface))
        role = states.test(ATSPI_STATE_EDITABLE) ? "AXTextArea" : "AXStaticText";
    const auto mapping = AtspiRoleTable::mapping(atspiRole);
    // A Gecko paragraph or section shows its own text: as static text, or as the title of the
    // group that holds its child objects.
    std::optional<TextBlock> block;
    if (role == "AXGroup" && AtspiGeckoTree::isTextBlock(atspiRole)
        && (name == "AXRole" || name == "AXRoleDescription" || name == "AXTitle" || name == "AXValue")
        && profileOf(reference->busName()).textInBlocks) {
        block = textBlockOf(object);
        if (block && !block->holdsObjects)
            role = "AXStaticText";
    }

    if (name == "AXRole")
        return found(role);
    if (name == "AXSubrole")
        return mapping && !mapping->subrole.empty() && role != "AXTextArea" ? found(std::string(mapping->subrole)) : noValue();
    if (name == "AXRoleDescription") {
        if (block && role == "AXStaticText")
            return found(std::string("text"));
        if (role == "AXTextArea")
            return found(std::string("text entry area"));
        if (role == "AXStaticText")
            return found(std::string("text"));
        if (role == "AXTextField" && !(mapping && !mapping->subrole.empty()))
            return found(std::string("text field"));
        if (mapping && !mapping->roleDescription.empty())
            return found(std::string(mapping->roleDescription));
        if (mapping)
            return noValue();
        auto localized = object.call(AtspiCalls::request(AtspiCalls::getLocalizedRoleName));
        if (!localized)
            return Reply::failed();
        return nonEmptyText(AtspiCalls::getLocalizedRoleName.decode(localized.get()));
    }
    // Links, like images, carry their text as a label rather than a title, so that the line shows
    // them as Markdown links with their URL.
    if (name == "AXTitle") {
        if (block && block->holdsObjects)
            return found(block->text);
        if (role == "AXStaticText" || role == "AXImage" || role == "AXLink")
            return noValue();
        return nonEmptyText(nameOf(object));
    }
    if (name == "AXDescription") {
        auto description = object.stringProperty(accessibleInterface, "Description");
        if (description && !description->empty())
            return found(*description);
        if (role == "AXImage" || role == "AXLink")
            return nonEmptyText(nameOf(object));
        return noValue();
    }
    if (name == "AXValue") {
        if (block && !block->holdsObjects)
            return found(block->text);
        if (states.test(ATSPI_STATE_CHECKABLE) || role == "AXCheckBox" || role == "AXRadioButton")
            return found(std::int64_t{states.test(ATSPI_STATE_CHECKED) ? 1 : 0});
        if (role == "AXHeading") {
            const auto attributes = object.attributes();
            auto level = attributes.find("level");
            if (level == attributes.end())
                return noValue();
            try {
                return found(static_cast<std::int64_t>(std::stoll(level->second)));
            } catch (const std::exception&) {
                return noValue();
            }
        }
        const auto interfaces = object.interfaces().value_or(AtspiReplies::Interfaces{});
        if (valueComesFromText(role) && interfaces.contains(textInterface)) {
            auto text = object.text();
            if (!text)
                return Reply::failed();
            // A combo box's text is often only the embedded object of its list (Chromium's
            // <select>): its value is the item chosen there.
            if (role == "AXComboBox" && !AtspiVisibility::hasReadableText(*text)) {
                if (auto chosen = chosenItemName(object))
                    return found(std::move(*chosen));
            }
            // GTK 4's labels answer their text empty; their name is the text.
            if (role == "AXStaticText" && text->empty())
                return nonEmptyText(nameOf(object));
            return found(std::move(*text));
        }
        if (role == "AXStaticText")
            return nonEmptyText(nameOf(object));
        if (role == "AXComboBox") {
            if (auto chosen = chosenItemName(object))
                return found(std::move(*chosen));
        }
        // LibreOffice gives its push buttons a Value that is always 0; a button has no value.
        if (interfaces.contains(valueInterface) && role != "AXButton") {
            auto value = object.property(valueInterface, "CurrentValue");
            if (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_DOUBLE))
                return found(g_variant_get_double(value.get()));
            return Reply::failed();
        }
        return noValue();
    }
    if (name == "AXPlaceholderValue") {
        const auto attributes = object.attributes();
        auto placeholder = attributes.find("placeholder-text");
        return placeholder == attributes.end() ? noValue() : nonEmptyText(placeholder->second);
    }
    if (name == "AXURL") {
        if (!hasURL(role))
            return noValue();
        auto reply = object.call(AtspiCalls::firstURI());
        const auto uri = reply ? AtspiCalls::getURI.decode(reply.get()) : std::string();
        if (uri.empty())
            return noValue();
        return found(AccessibilityURL{uri});
    }
    if (name == "AXEnabled")
        return found(states.test(ATSPI_STATE_ENABLED) || states.test(ATSPI_STATE_SENSITIVE));
    if (name == "AXFocused")
        return found(states.test(ATSPI_STATE_FOCUSED));
    if (name == "AXSelected")
        return found(states.test(ATSPI_STATE_SELECTED));
    if (name == "AXExpanded")
        return states.test(ATSPI_STATE_EXPANDABLE) ? found(states.test(ATSPI_STATE_EXPANDED)) : noValue();
    if (name == "AXFocusedUIElement")
        return role == "AXApplication" ? focusedElement(reference->busName()) : noValue();
    if (name == "AXWindowNumber") {
        const auto number = isWindowRole(role) ? windows_.windowNumberOf(reference->busName(), reference->path()) : std::nullopt;
        return number ? found(static_cast<std::int64_t>(*number)) : noValue();
    }
    if (name == "AXSelectedTextRange" || name == "AXNumberOfCharacters") {
        const auto text = object.text();
        if (!text)
            return noValue();
        if (name == "AXNumberOfCharacters")
            return found(AccessibilityTextRange::utf16Length(*text));
        const auto selection = object.textSelection();
        return selection ? found(AccessibilityTextRange::utf16Range(*text, *selection)) : noValue();
    }
    if (name == "AXRows")
        return hasRows(role) ? rowsOf(object) : noValue();
    if (name == "AXMinimized")
        return isWindowRole(role) ? found(states.test(ATSPI_STATE_ICONIFIED)) : noValue();
    if (name == "AXMain")
        return isWindowRole(role) ? found(states.test(ATSPI_STATE_ACTIVE)) : noValue();
    if (role == "AXApplication" && (name == "AXWindows" || name == "AXFocusedWindow" || name == "AXMainWindow")) {
        ElementList windows;
        std::optional<Element> active;
        for (const auto& child : object.children().value_or(ElementList{})) {
            Object window(*this, *child.as<AtspiElementReference>());
            const auto childRole = window.role();
            const auto childStates = window.states().value_or(States{});
            if (!isWindowRole(axRole(childRole, childStates, false))
                && !windows_.isManagedTopLevel(childRole, reference->busName(), window.path(), PlacementRefresh::whenUnknown))
                continue;
            windows.push_back(child);
            if (!active && childStates.test(ATSPI_STATE_ACTIVE))
                active = child;
        }
        if (name == "AXWindows")
            return found(std::move(windows));
        // The window holding the keyboard focus is the focused one, whatever states the toolkit
        // reports (GTK 4 leaves a dialog without ACTIVE, and its main window may keep it).
        if (const auto focus = windows_.keyboardFocusedWindow(reference->busName(), windows)) {
            if (focus->window)
                return found(*focus->window);
            if (name == "AXFocusedWindow" && !focus->mayBeActiveWindow)
                return noValue();
        }
        if (active)
            return found(*active);
        return windows.empty() || name == "AXFocusedWindow" ? noValue() : found(windows.front());
    }
    return noValue();
}

AccessibilityReply<std::vector<std::string>> AtspiAccessibility::copyAttributeNames(const Element& element)
{
    using Reply = AccessibilityReply<std::vector<std::string>>;
    const auto* reference = element.as<AtspiElementReference>();
    if (!reference || reference->isSystemWide() || reference->busName().empty())
        return Reply::failed();
    Object object(*this, *reference);
    const auto answered = object.interfaces();
    if (!answered)
        return Reply::failed();
    const auto& interfaces = *answered;
    std::vector<std::string> names = {"AXRole", "AXSubrole", "AXRoleDescription", "AXTitle", "AXDescription", "AXValue", "AXChildren",
        "AXParent", "AXEnabled", "AXFocused", "AXSelected", "AXExpanded", "AXMinimized", "AXMain", "AXRows"};
    if (interfaces.contains(componentInterface)) {
        names.push_back("AXPosition");
        names.push_back("AXSize");
    }
    // Only editable text shows a placeholder; asking every text object would cost a call each.
    if (interfaces.contains("org.a11y.atspi.EditableText"))
        names.push_back("AXPlaceholderValue");
    if (interfaces.contains("org.a11y.atspi.Hyperlink"))
        names.push_back("AXURL");
    if (interfaces.contains(textInterface)) {
        names.push_back("AXSelectedTextRange");
        names.push_back("AXNumberOfCharacters");
    }
    if (windowServer_ && !object.isApplicationRoot()) {
        const auto roleAndStates = object.roleAndStates();
        if (roleAndStates
            && (isWindowRole(axRole(roleAndStates->role, roleAndStates->states, false))
                || windows_.isManagedTopLevel(roleAndStates->role, reference->busName(), reference->path(), PlacementRefresh::never)))
            names.push_back("AXWindowNumber");
    }
    if (object.isApplicationRoot()) {
        for (const char* name : {"AXWindows", "AXFocusedWindow", "AXMainWindow", "AXFocusedUIElement"})
            names.push_back(name);
    }
    return Reply::success(std::move(names));
}

bool AtspiAccessibility::needsActionName(std::string_view localizedName)
{
    const auto name = actionName(localizedName);
    return name != "AXPress" && name != "AXShowMenu";
}

std::string AtspiAccessibility::actionName(std::string_view atspiName)
{
    const auto lowered = UnicodeCase::lowercased(atspiName);
    for (std::string_view press : {"click", "press", "activate", "toggle", "jump", "open", "expand or contract", "select"}) {
        if (lowered == press)
            return "AXPress";
    }
    for (std::string_view menu : {"menu", "showmenu", "show menu", "popup", "show-menu", "showcontextmenu"}) {
        if (lowered == menu)
            return "AXShowMenu";
    }
    return "AX" + upperCamel(atspiName);
}

AccessibilityReply<std::vector<std::string>> AtspiAccessibility::copyActionNames(const Element& element)
{
    using Reply = AccessibilityReply<std::vector<std::string>>;
    const auto* reference = element.as<AtspiElementReference>();
    if (!reference || reference->busName().empty())
        return Reply::failed();
    Object object(*this, *reference);
    std::vector<std::string> names;
    for (const auto& atspiName : object.atspiActions()) {
        // Chromium's windows carry an action without a name, and every web element a generic
        // "doDefault" beside its real verb (or alone where there is none); neither names
        // anything an agent could ask for.
        if (atspiName.find_first_not_of(" \t") == std::string::npos || atspiName == "doDefault")
            continue;
        auto name = actionName(atspiName);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    if (std::find(names.begin(), names.end(), "AXRaise") == names.end() && raisableWindow(object))
        names.push_back("AXRaise");
    return Reply::success(std::move(names));
}

std::optional<std::uint32_t> AtspiAccessibility::raisableWindow(Object& object)
{
    // The states only tell multi-line text apart, so the role alone says whether this is a window.
    if (!activation_ || object.isApplicationRoot())
        return std::nullopt;
    const auto role = object.role();
    if (!isWindowRole(axRole(role, States{}, false))
        && !windows_.isManagedTopLevel(role, object.bus(), object.path(), PlacementRefresh::never))
        return std::nullopt;
    return windows_.windowNumberOf(object.bus(), object.path());
}

AccessibilityReply<bool> AtspiAccessibility::isAttributeSettable(const Element& element, std::string_view name)
{
    const auto* reference = element.as<AtspiElementReference>();
    if (!reference || reference->busName().empty())
        return AccessibilityReply<bool>::failed();
    if (name != "AXValue" && name != "AXSelectedTextRange" && name != "AXFocused" && name != "AXSelected")
        return AccessibilityReply<bool>::success(false);
    Object object(*this, *reference);
    const auto answered = object.interfaces();
    if (!answered)
        return AccessibilityReply<bool>::failed();
    const auto& interfaces = *answered;
    if (name == "AXSelectedTextRange")
        return AccessibilityReply<bool>::success(interfaces.contains(textInterface));
    const auto states = object.states().value_or(States{});
    if (name == "AXFocused")
        return AccessibilityReply<bool>::success(interfaces.contains(componentInterface) && states.test(ATSPI_STATE_FOCUSABLE));
    if (name == "AXSelected") {
        if (states.test(ATSPI_STATE_SELECTABLE) || selectActionIndex(object.atspiActions()))
            return AccessibilityReply<bool>::success(true);
        const auto parent = object.parent();
        const auto* parentReference = parent ? parent->as<AtspiElementReference>() : nullptr;
        if (!parentReference)
            return AccessibilityReply<bool>::success(false);
        Object container(*this, *parentReference);
        return AccessibilityReply<bool>::success(container.interfaces().value_or(AtspiReplies::Interfaces{}).contains(selectionInterface));
    }
    const bool editableText = interfaces.contains("org.a11y.atspi.EditableText") && states.test(ATSPI_STATE_EDITABLE);
    return AccessibilityReply<bool>::success(editableText || interfaces.contains(valueInterface));
}

AccessibilityResult AtspiAccessibility::setAttributeValue(const Element& element, std::string_view name, const AccessibilityValue& value)
{
    const auto* reference = element.as<AtspiElementReference>();
    if (!reference || reference->busName().empty())
        return AccessibilityResult::failure;
    Object object(*this, *reference);
    if (name == "AXManualAccessibility" || name == "AXEnhancedUserInterface") {
        const auto* flag = std::get_if<bool>(&value);
        if (!flag || !*flag || !object.isApplicationRoot())
            return AccessibilityResult::failure;
        return announceAssistiveTechnology() ? AccessibilityResult::success : AccessibilityResult::failure;
    }
    if (name == "AXSelectedTextRange")
        return setSelectedTextRange(object, value);
    if (name == "AXFocused" || name == "AXSelected") {
        const auto* flag = std::get_if<bool>(&value);
        if (!flag)
            return AccessibilityResult::failure;
        if (name == "AXSelected")
            return setSelected(object, *flag);
        // Focus can be given, not taken away.
        return *flag && object.confirmedCall(AtspiCalls::request(AtspiCalls::grabFocus)) ? AccessibilityResult::success
                                                                                         : AccessibilityResult::failure;
    }
    if (name != "AXValue")
        return AccessibilityResult::failure;
    if (const auto* text = std::get_if<std::string>(&value)) {
        return object.confirmedCall(AtspiCalls::textContents(*text)) ? AccessibilityResult::success : AccessibilityResult::failure;
    }
    double number = 0;
    if (const auto* real = std::get_if<double>(&value))
        number = *real;
    else if (const auto* integer = std::get_if<std::int64_t>(&value))
        number = static_cast<double>(*integer);
    else
        return AccessibilityResult::failure;
    auto reply = object.call(AtspiCalls::propertySet(valueInterface, "CurrentValue", g_variant_new_double(number)));
    return reply ? AccessibilityResult::success : AccessibilityResult::failure;
}

AccessibilityResult AtspiAccessibility::performAction(const Element& element, std::string_view name)
{
    const auto* reference = element.as<AtspiElementReference>();
    if (!reference || reference->busName().empty())
        return AccessibilityResult::failure;
    Object object(*this, *reference);
    const auto actions = object.atspiActions();
    for (std::size_t index = 0; index < actions.size(); ++index) {
        if (actionName(actions[index]) != name)
            continue;
        if (!object.confirmedCall(AtspiCalls::indexed(AtspiCalls::doAction, static_cast<gint32>(index))))
            return AccessibilityResult::failure;
        if (const auto toolkit = toolkitOf(reference->busName()); toolkit && toolkit->defersButtonActivation) {
            const auto role = object.role();
            if (role == ATSPI_ROLE_PUSH_BUTTON || role == ATSPI_ROLE_TOGGLE_BUTTON)
                std::this_thread::sleep_for(std::chrono::milliseconds(deferredButtonActivationMilliseconds));
        }
        return AccessibilityResult::success;
    }
    if (name == "AXRaise") {
        if (const auto window = raisableWindow(object)) {
            activation_->raiseWindow(*window);
            return AccessibilityResult::success;
        }
    }
    return AccessibilityResult::failure;
}

AccessibilityResult AtspiAccessibility::setSelected(Object& object, bool selected)
{
    // A selectable child is selected through its container's Selection, by its index there.
    const auto parent = object.parent();
    const auto* parentReference = parent ? parent->as<AtspiElementReference>() : nullptr;
    if (parentReference) {
        Object container(*this, *parentReference);
        const auto index = object.integerCall(AtspiCalls::request(AtspiCalls::getIndexInParent));
        if (index && *index >= 0 && container.interfaces().value_or(AtspiReplies::Interfaces{}).contains(selectionInterface)) {
            if (container.confirmedCall(AtspiCalls::indexed(selected ? AtspiCalls::selectChild : AtspiCalls::deselectChild, *index)))
                return AccessibilityResult::success;
        }
    }
    if (!selected)
        return AccessibilityResult::failure;
    const auto action = selectActionIndex(object.atspiActions());
    return action && object.confirmedCall(AtspiCalls::indexed(AtspiCalls::doAction, static_cast<gint32>(*action)))
        ? AccessibilityResult::success
        : AccessibilityResult::failure;
}

AccessibilityResult AtspiAccessibility::setSelectedTextRange(Object& object, const AccessibilityValue& value)
{
    const auto* range = std::get_if<AccessibilityRange>(&value);
    const auto text = range ? object.text() : std::nullopt;
    const auto characters = text ? AccessibilityTextRange::characterRange(*text, *range) : std::nullopt;
    if (!characters)
        return AccessibilityResult::failure;
    const auto selections = object.integerCall(AtspiCalls::request(AtspiCalls::getNSelections)).value_or(0);
    if (characters->start == characters->end) {
        // The selection goes first: removed after the caret moved, some toolkits (Chromium,
        // which applies both later) collapse it onto one of its own ends instead.
        if (selections > 0)
            (void)object.confirmedCall(AtspiCalls::indexed(AtspiCalls::removeSelection, 0));
        return object.confirmedCall(AtspiCalls::indexed(AtspiCalls::setCaretOffset, static_cast<gint32>(characters->start)))
            ? AccessibilityResult::success
            : AccessibilityResult::failure;
    }
    const auto addSelection = [&] {
        return object.confirmedCall(AtspiCalls::addedSelection(static_cast<gint32>(characters->start), static_cast<gint32>(characters->end)));
    };
    const bool done = selections > 0
        ? object.confirmedCall(AtspiCalls::firstSelectionSet(static_cast<gint32>(characters->start), static_cast<gint32>(characters->end)))
        : addSelection();
    // What the text reports afterwards decides, not the call's answer: GTK 4's text views make
    // the selection of AddSelection and never answer it, and collapse the one SetSelection is
    // given onto its end (answering true), which removing the old selection and adding the new
    // one does right.
    const auto made = [&] { return object.textSelection() == characters; };
    if (made())
        return AccessibilityResult::success;
    if (selections > 0 && object.integerCall(AtspiCalls::request(AtspiCalls::getNSelections)).value_or(0) == 0) {
        (void)addSelection();
        if (made())
            return AccessibilityResult::success;
    }
    return done ? AccessibilityResult::success : AccessibilityResult::failure;
}

AccessibilityReply<AccessibilityRange> AtspiAccessibility::copyRangeForPosition(const Element& element, Point point)
{
    using Reply = AccessibilityReply<AccessibilityRange>;
    const auto* reference = element.as<AtspiElementReference>();
    if (!reference || reference->isSystemWide() || reference->busName().empty() || isHeldBack(reference->busName()))
        return Reply::failed();
    Object object(*this, *reference);
    const auto offset = object.integerCall(AtspiCalls::offsetAtPoint(static_cast<std::int32_t>(point.x), static_cast<std::int32_t>(point.y)));
    if (!offset || *offset < 0)
        return Reply::failed(AccessibilityResult::noValue);
    // AT-SPI counts characters; the range counts UTF-16 units of the text before it.
    const auto text = object.text();
    if (!text)
        return Reply::failed();
    return Reply::success(AccessibilityTextRange::utf16Range(*text, {*offset, *offset + 1}));
}

AccessibilityReply<Element> AtspiAccessibility::copyElementAtPosition(const Element& systemWide, Point point)
{
    using Reply = AccessibilityReply<Element>;
    const auto* systemReference = systemWide.as<AtspiElementReference>();
    if (!systemReference || !systemReference->isSystemWide())
        return Reply::failed();
    if (windowServer_) {
        const auto windows = windowServer_->windowList(WindowListOption::onScreenOnly);
        if (!windows)
            return Reply::failed();
        const auto topmost = ManagedWindowMatching::topmostWindowAt(*windows, point);
        if (!topmost)
            return Reply::failed(AccessibilityResult::noValue);
        if (!topmost->ownerPid)
            return Reply::failed();
        const auto application = applicationElement(*topmost->ownerPid);
        const auto& busName = application.as<AtspiElementReference>()->busName();
        if (busName.empty())
            return Reply::failed();
        for (const auto& window : windows_.windowPlacements(busName)) {
            if (window.number == topmost->number) {
                return Reply::success(AtspiHitTest::deepestElementAt(*this, busName, window, point));
            }
        }
        return Reply::failed();
    }
    // Without a window server: the active window that holds the point.
    for (const auto& application : applicationElements()) {
        const auto& busName = application.as<AtspiElementReference>()->busName();
        Object root(*this, AtspiElementReference(busName, rootPath));
        for (const auto& child : root.children().value_or(ElementList{})) {
            Object window(*this, *child.as<AtspiElementReference>());
            const auto extents = window.extents();
            if (!window.states().value_or(States{}).test(ATSPI_STATE_ACTIVE) || !extents || !extents->contains(point))
                continue;
            return Reply::success(AtspiHitTest::deepestElementAt(*this, busName, WindowPlacement{window.path(), std::nullopt, {}}, point));
        }
    }
    return Reply::failed(AccessibilityResult::noValue);
}

AccessibilityReply<AccessibilityValue> AtspiAccessibility::focusedElement(const std::string& busName)
{
    auto focused = focus_.focusedElement(busName);
    return focused ? found(std::move(*focused)) : noValue();
}

std::optional<Element> AtspiAccessibility::searchFocused(const std::string& busName)
{
    if (isHeldBack(busName))
        return std::nullopt;
    BusSocketLease socket(*this);
    if (!socket)
        return std::nullopt;
    // What the open read scope or the published prefetch already holds is not asked again, nor
    // what the application's last prefetch read where it may stand (the tree's shape where
    // nothing announced a change, and the states of what does not show).
    const auto sources = replyCache_.sources();
    // Settling the journal costs a round trip: only worth it when a prefetch is kept.
    const auto position = keepsPrefetchOf(busName) ? changeJournal_.settle(busName, callCount_) : std::nullopt;
    const auto retained = position ? retainedPrefetch(busName, std::chrono::steady_clock::now()) : std::nullopt;
    AtspiFocusSearch search(*socket, callCount_, timeoutFor(busName),
        [&](const std::string& objectBus, const std::string& path, const AtspiCalls::Request& request) {
        const auto key = AtspiReplyStore::key(objectBus, path, request);
        if (auto reply = AtspiReplyCache::answered(sources, key, request))
            return reply;
        if (retained
            && AtspiSubtreePrefetch::reuseOf(*retained, objectBus, path, request.call->member) == AtspiSubtreePrefetch::Reuse::whole) {
            if (auto lookup = retained->replies->lookup(key, request); lookup.outcome == AtspiReplyStore::Outcome::answered)
                return std::move(lookup.reply);
        }
        return OwnedVariant();
    });
    const auto found = search.run(busName,
        profileOf(busName).visibility.showingMaintained ? AtspiFocusSearch::Descent::throughShowing
                                                        : AtspiFocusSearch::Descent::throughVisible);
    if (!found)
        return std::nullopt;
    return elementFor(found->bus, found->path);
}

AccessibilityResult AtspiAccessibility::setMessagingTimeout(const Element& element, double timeoutSeconds)
{
    const auto* reference = element.as<AtspiElementReference>();
    if (!reference || reference->busName().empty() || !(timeoutSeconds > 0))
        return AccessibilityResult::failure;
    std::lock_guard guard(lock_);
    timeoutsByBus_[reference->busName()] = std::clamp(static_cast<int>(timeoutSeconds * 1000), 1, callTimeoutMilliseconds);
    return AccessibilityResult::success;
}

bool AtspiAccessibility::isProcessTrusted()
{
    Object registry(*this, AtspiElementReference(registryBus, rootPath));
    return registry.children().has_value();
}

namespace {

// How long ago the process started, from /proc; absent when it cannot be read.
std::optional<std::chrono::milliseconds> processAge(std::int32_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::ifstream uptime("/proc/uptime");
    std::string line;
    double secondsSinceBoot = 0;
    if (!std::getline(stat, line) || !(uptime >> secondsSinceBoot))
        return std::nullopt;
    const auto afterName = line.rfind(") ");
    if (afterName == std::string::npos)
        return std::nullopt;
    // Fields from the state on: the state is field 3, the start time (in clock ticks since boot) 22.
    std::istringstream fields(line.substr(afterName + 2));
    std::string field;
    for (int number = 3; number < 22 && fields >> field; ++number) {
    }
    long long startTicks = 0;
    if (!(fields >> startTicks))
        return std::nullopt;
    const double started = static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return std::chrono::milliseconds(static_cast<std::int64_t>((secondsSinceBoot - started) * 1000));
}

} // namespace

AccessibilityRegistration AtspiAccessibility::applicationRegistration(std::int32_t pid)
{
    auto registration = registrationNow(pid);
    while (registration == AccessibilityRegistration::notRegistered) {
        const auto age = processAge(pid);
        if (!age || *age >= std::chrono::milliseconds(registrationGraceMilliseconds))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(registrationPollMilliseconds));
        registration = registrationNow(pid);
    }
    return registration;
}

AccessibilityRegistration AtspiAccessibility::registrationNow(std::int32_t pid)
{
    Object registry(*this, AtspiElementReference(registryBus, rootPath));
    const auto children = registry.children();
    if (!children)
        return AccessibilityRegistration::unknown;
    // An application whose process cannot be told might be this one.
    bool everyProcessKnown = true;
    for (const auto& child : *children) {
        const auto childPid = pidOfBus(child.as<AtspiElementReference>()->busName());
        if (childPid == pid)
            return AccessibilityRegistration::registered;
        everyProcessKnown = everyProcessKnown && childPid.has_value();
    }
    return everyProcessKnown ? AccessibilityRegistration::notRegistered : AccessibilityRegistration::unknown;
}

bool AtspiAccessibility::hasURL(std::string_view role)
{
    return role == "AXLink" || role == "AXWebArea";
}

bool AtspiAccessibility::hasRows(std::string_view role)
{
    return role == "AXTable" || role == "AXList" || role == "AXOutline" || role == "AXBrowser";
}

bool AtspiAccessibility::isLongContainer(std::string_view role, std::int32_t childCount)
{
    return hasRows(role) && childCount > rowListLimit;
}

AccessibilityReply<AccessibilityValue> AtspiAccessibility::rowsOf(Object& container)
{
    const auto count = container.integerProperty(accessibleInterface, "ChildCount");
    if (!count)
        return AccessibilityReply<AccessibilityValue>::failed();
    if (*count <= 0)
        return noValue();
    if (*count <= rowListLimit) {
        auto children = container.children();
        return children ? found(shownChildren(container.bus(), AtspiVisibility::Parent::other, std::move(*children)))
                        : AccessibilityReply<AccessibilityValue>::failed();
    }
    const auto window = windows_.topLevelWindowOf(container.bus(), container.path());
    const auto windowFrame = window ? Object(*this, AtspiElementReference(container.bus(), *window)).extents() : std::nullopt;
    return found(AtspiRowSearch(*this, container).visibleRows(*count, windowFrame, rowListLimit));
}

bool AtspiAccessibility::valueComesFromText(std::string_view role)
{
    return role == "AXTextField" || role == "AXTextArea" || role == "AXStaticText" || role == "AXComboBox";
}

std::unique_ptr<AccessibilityReadScope> AtspiAccessibility::beginReadScope()
{
    return replyCache_.beginScope();
}

void AtspiAccessibility::preloadElements(const ElementList& elements)
{
    auto* scope = replyCache_.sources().scope;
    if (!scope)
        return;
    std::vector<AtspiReplies::Reference> objects;
    for (const auto& element : elements) {
        const auto* reference = element.as<AtspiElementReference>();
        if (reference && !reference->isSystemWide() && !reference->busName().empty() && !isHeldBack(reference->busName()))
            objects.push_back({reference->busName(), reference->path()});
    }
    if (objects.empty())
        return;
    BusSocketLease socket(*this);
    if (!socket)
        return;
    for (const auto& bus : AtspiReadPreload(*socket, callCount_, timeoutFor(objects.front().bus)).run(objects, scope->replies()))
        noteUnanswered(bus);
}

bool AtspiAccessibility::keepsPrefetchOf(const std::string& bus)
{
    std::lock_guard guard(lock_);
    return retainedByBus_.contains(bus);
}

std::optional<AtspiSubtreePrefetch::Retained> AtspiAccessibility::retainedPrefetch(const std::string& bus,
    std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point* firstReadAt)
{
    RetainedPrefetch earlier;
    {
        std::lock_guard guard(lock_);
        const auto found = retainedByBus_.find(bus);
        if (found == retainedByBus_.end())
            return std::nullopt;
        earlier = found->second;
    }
    if (!earlier.replies || now - earlier.firstReadAt > std::chrono::milliseconds(retainedPrefetchLifetimeMilliseconds))
        return std::nullopt;
    auto changed = changeJournal_.changedSince(bus, earlier.position);
    if (!changed)
        return std::nullopt;
    if (firstReadAt)
        *firstReadAt = earlier.firstReadAt;
    const auto toolkit = toolkitOf(bus);
    return AtspiSubtreePrefetch::Retained{std::move(earlier.replies), std::move(*changed), toolkit && toolkit->announcesShowing,
        toolkit && toolkit->announcesStates, toolkit && toolkit->announcesStatesInDocuments, toolkit && toolkit->movesFramesTogether, false,
        false, !toolkit || toolkit->announcesDocumentSwaps};
}

std::unique_ptr<AccessibilityPrefetch> AtspiAccessibility::prefetchSubtree(const Element& root, const SubtreePrefetchLimits& limits)
{
    const auto* reference = root.as<AtspiElementReference>();
    if (prefetchMode_ == PrefetchMode::disabled || !reference || reference->busName().empty() || isHeldBack(reference->busName()))
        return nullptr;
    BusSocketLease socket(*this);
    if (!socket)
        return nullptr;
    const auto& bus = reference->busName();
    AtspiSubtreePrefetch prefetch(*socket, callCount_, timeoutFor(bus));
    // Meanwhile an application that does not name its toolkit is sent only the plain calls.
    const auto toolkit = profileOf(bus);
    const auto readAt = std::chrono::steady_clock::now();
    const auto position = changeJournal_.settle(bus, callCount_);
    // The oldest reply the new store may hold was read then.
    auto firstReadAt = readAt;
    auto retained = position ? retainedPrefetch(bus, readAt, &firstReadAt) : std::nullopt;
    if (retained) {
        std::lock_guard guard(lock_);
        // Held here and by the record alone, the replies can become the new prefetch in place.
        const auto found = retainedByBus_.find(bus);
        if (found != retainedByBus_.end() && found->second.replies == retained->replies && retained->replies.use_count() == 2) {
            // Whoever held a copy before finished reading before letting it go.
            std::atomic_thread_fence(std::memory_order_acquire);
            retainedByBus_.erase(found);
            retained->exclusive = true;
        }
    }
    auto store = prefetch.run(bus, reference->path(), limits, toolkit, retained ? &*retained : nullptr);
    if (toolkit.showsUnfinishedDocuments) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(unfinishedDocumentBoundMilliseconds);
        auto unfinished = unfinishedDocumentIn(*store, bus, reference->path());
        while (unfinished && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(unfinishedDocumentPollMilliseconds));
            store = prefetch.run(bus, reference->path(), limits, toolkit);
            unfinished = unfinishedDocumentIn(*store, bus, reference->path());
        }
        if (unfinished) {
            std::lock_guard guard(lock_);
            if (documentsWaitedFor_.size() >= elementWindowRecordLimit)
                documentsWaitedFor_.clear();
            documentsWaitedFor_.emplace(bus, *unfinished);
        }
    }
    // Replies no longer kept are freed outside the lock.
    std::vector<std::shared_ptr<const AtspiReplyStore>> released;
    {
        std::lock_guard guard(lock_);
        auto& kept = retainedByBus_[bus];
        released.push_back(std::move(kept.replies));
        if (position)
            kept = {store, *position, firstReadAt};
        else
            retainedByBus_.erase(bus);
        if (retainedByBus_.size() > retainedPrefetchLimit) {
            const auto oldest = std::min_element(retainedByBus_.begin(), retainedByBus_.end(),
                [](const auto& left, const auto& right) { return left.second.firstReadAt < right.second.firstReadAt; });
            released.push_back(std::move(oldest->second.replies));
            retainedByBus_.erase(oldest);
        }
    }
    return replyCache_.publish(std::move(store));
}

std::optional<std::uint64_t> AtspiAccessibility::announcementPosition(std::int32_t pid)
{
    const auto application = applicationElement(pid);
    const auto* reference = application.as<AtspiElementReference>();
    if (!reference || reference->busName().empty())
        return std::nullopt;
    return changeJournal_.position();
}

bool AtspiAccessibility::waitForAnnouncement(std::int32_t pid, std::uint64_t position, std::chrono::milliseconds bound)
{
    const auto application = applicationElement(pid);
    const auto* reference = application.as<AtspiElementReference>();
    if (!reference || reference->busName().empty() || !changeJournal_.position())
        return false;
    changeJournal_.waitForChangeAfter(reference->busName(), position, bound);
    return true;
}

} // namespace orvane
