#include "linux/atspi/atspi_read_preload.hpp"

#include "linux/atspi/atspi_accessibility.hpp"
#include "linux/atspi/atspi_calls.hpp"
#include "linux/atspi/atspi_names.hpp"
#include "linux/atspi/atspi_role_table.hpp"
#include "linux/dbus/dbus_call_pipeline.hpp"

#include <atspi/atspi-constants.h>

#include <deque>
#include <set>
#include <functional>
#include <optional>
#include <string>

namespace orvane {

namespace {

using AtspiNames::textInterface;
using AtspiNames::valueInterface;
using AtspiNames::rootPath;
using AtspiNames::componentInterface;

using AtspiReplies::Reference;

// One object being read, with what its first replies told.
struct Entry {
    Reference object;
    std::optional<AtspiRole> role{};
    std::optional<AtspiReplies::States> states{};
    std::optional<AtspiReplies::Interfaces> interfaces{};
    // Role, states and interfaces still awaited before the reads that depend on them.
    int factsPending = 3;
};

class Preload {
public:
    Preload(DBusSocket& bus, DBusCallTally& callCounter, AtspiReplyStore& scope, int timeout)
        : scope_(scope), timeout_(timeout), pipeline_(bus, callCounter)
    {
    }

    // The buses of the objects that left a call unanswered for its whole timeout.
    std::set<std::string> finish(std::chrono::steady_clock::time_point deadline)
    {
        pipeline_.drain(deadline);
        return unanswered_;
    }

    void read(const Reference& object)
    {
        Entry& entry = entries_.emplace_back(Entry{.object = object});
        ask(object, AtspiCalls::request(AtspiCalls::getRole), [this, &entry](GVariant* reply) {
            if (reply)
                entry.role = AtspiCalls::getRole.decode(reply);
            factArrived(entry);
        });
        ask(object, AtspiCalls::request(AtspiCalls::getState), [this, &entry](GVariant* reply) {
            if (reply)
                entry.states = AtspiCalls::getState.decode(reply);
            factArrived(entry);
        });
        ask(object, AtspiCalls::request(AtspiCalls::getInterfaces), [this, &entry](GVariant* reply) {
            if (reply)
                entry.interfaces = AtspiCalls::getInterfaces.decode(reply);
            factArrived(entry);
        });
        ask(object, AtspiCalls::accessibleProperty("Name"));
        ask(object, AtspiCalls::accessibleProperty("ChildCount"), [this, object](GVariant* reply) {
            const auto count = reply ? AtspiReplies::int32Property(reply) : std::nullopt;
            if (!count || *count > AtspiAccessibility::rowListLimit)
                return;
            if (*count == 0) {
                // A leaf's empty list needs no call.
                record(object, AtspiCalls::request(AtspiCalls::getChildren), g_variant_new_parsed("(@a(so) [],)"));
                return;
            }
            ask(object, AtspiCalls::request(AtspiCalls::getChildren), [this, object](GVariant* children) {
                if (!children)
                    return;
                for (const auto& child : AtspiCalls::getChildren.decode(children)) {
                    if (child.bus != object.bus)
                        continue;
                    // What an application's focused window is read from: its windows' roles and
                    // states. What a child is judged by when children are listed (whether it
                    // shows, AtspiVisibility): its states and frame.
                    if (object.path == rootPath) {
                        ask(child, AtspiCalls::request(AtspiCalls::getRole));
                    } else {
                        // Only of what offers a component: ATK's bridge logs a critical for each other.
                        ask(child, AtspiCalls::request(AtspiCalls::getInterfaces), [this, child](GVariant* interfaces) {
                            if (interfaces && AtspiCalls::getInterfaces.decode(interfaces).contains(componentInterface))
                                ask(child, AtspiCalls::screenExtents());
                        });
                    }
                    ask(child, AtspiCalls::request(AtspiCalls::getState));
                }
            });
        });
    }

private:
    void factArrived(Entry& entry)
    {
        if (--entry.factsPending > 0 || !entry.role || !entry.interfaces)
            return;
        const auto role = AtspiRoleTable::vocabularyRole(*entry.role, entry.states && entry.states->test(ATSPI_STATE_MULTI_LINE));
        // Only what the object offers is asked: ATK's bridge logs a critical for each extents
        // call on an object without a component.
        if (entry.interfaces->contains(componentInterface))
            ask(entry.object, AtspiCalls::screenExtents());
        if (entry.interfaces->contains(textInterface) && AtspiAccessibility::valueComesFromText(role))
            ask(entry.object, AtspiCalls::wholeText());
        if (entry.interfaces->contains(valueInterface))
            ask(entry.object, AtspiCalls::property(valueInterface, "CurrentValue"));
    }

    // Keeps `reply` (a floating value, taken) as the answer to the request.
    void record(const Reference& object, const AtspiCalls::Request& request, GVariant* reply)
    {
        scope_.record(AtspiReplyStore::key(object.bus, object.path, request), ownedVariant(reply));
    }

    // `use` sees the reply (null when the call failed): the one the scope holds already, or the
    // application's, which the scope then keeps under the call's key.
    void ask(const Reference& object, AtspiCalls::Request request, std::function<void(GVariant*)> use = {})
    {
        const auto& call = *request.call;
        auto key = AtspiReplyStore::key(object.bus, object.path, request);
        if (auto held = scope_.lookup(key, request); held.outcome == AtspiReplyStore::Outcome::answered) {
            if (use)
                use(held.reply.get());
            return;
        }
        pipeline_.submit(object.bus, object.path, call.interface, call.member, std::move(request.arguments), call.replyType, timeout_,
            [this, key = std::move(key), use = std::move(use), bus = object.bus,
                asked = std::chrono::steady_clock::now()](OwnedVariant reply, const GError* error) mutable {
            // Unanswered for its whole timeout: it expired, or the preload's bound ended it no
            // sooner (a call asked late and ended by the bound says nothing of the application).
            const bool waitedItsTimeout = std::chrono::steady_clock::now() - asked >= std::chrono::milliseconds(timeout_);
            if (error
                && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
                    || (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && waitedItsTimeout)))
                unanswered_.insert(bus);
            if (use)
                use(reply.get());
            if (reply)
                scope_.record(std::move(key), std::move(reply));
        });
    }

    AtspiReplyStore& scope_;
    int timeout_;
    // Stable addresses: replies refer to their entry until the pipeline is drained.
    std::deque<Entry> entries_;
    std::set<std::string> unanswered_;
    // Last, so that it goes first: a call it cancels still finds its entry.
    DBusCallPipeline pipeline_;
};

} // namespace

AtspiReadPreload::AtspiReadPreload(DBusSocket& bus, DBusCallTally& callCounter, int callTimeoutMilliseconds)
    : bus_(bus), callCounter_(callCounter), callTimeoutMilliseconds_(callTimeoutMilliseconds)
{
}

std::set<std::string> AtspiReadPreload::run(const std::vector<AtspiReplies::Reference>& objects, AtspiReplyStore& scope)
{
    Preload preload(bus_, callCounter_, scope, callTimeoutMilliseconds_);
    for (const auto& object : objects)
        preload.read(object);
    return preload.finish(std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMilliseconds));
}

} // namespace orvane
