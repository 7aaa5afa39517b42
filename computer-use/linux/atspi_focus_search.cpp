#include "atspi_focus_search.hpp"

#include "atspi_accessibility.hpp"
#include "atspi_names.hpp"
#include "atspi_replies.hpp"
#include "atspi_role_table.hpp"
#include "dbus_call_pipeline.hpp"

#include <atspi/atspi-constants.h>

#include <chrono>
#include <vector>

namespace orvane {

namespace {

using AtspiNames::accessibleInterface;
using AtspiNames::rootPath;
using AtspiNames::propertiesInterface;

struct Visit {
    AtspiReplies::Reference object;
    std::optional<AtspiReplies::States> states;
    std::optional<guint32> role;
    std::optional<std::int32_t> childCount;
    std::vector<AtspiReplies::Reference> children;

    // A long container's children are not listed (AtspiAccessibility::rowListLimit), nor those of
    // an object with many children whose role is unknown.
    bool childrenMayBeListed() const
    {
        if (!childCount || *childCount <= AtspiAccessibility::rowListLimit)
            return true;
        if (!role)
            return false;
        const auto vocabularyRole = AtspiRoleTable::vocabularyRole(static_cast<AtspiRole>(*role), states && states->test(ATSPI_STATE_MULTI_LINE));
        return !AtspiAccessibility::isLongContainer(vocabularyRole, *childCount);
    }
};

class Search {
public:
    Search(DBusSocket& socket, DBusCallTally& callCounter, int timeout, const AtspiFocusSearch::HeldReply& held)
        : pipeline_(socket, callCounter)
        , held_(held)
        , timeout_(timeout)
        , deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(AtspiFocusSearch::boundMilliseconds))
    {
    }

    std::optional<AtspiFocusSearch::Found> run(const std::string& bus, AtspiFocusSearch::Descent descent)
    {
        const auto descendState = descent == AtspiFocusSearch::Descent::throughShowing ? ATSPI_STATE_SHOWING : ATSPI_STATE_VISIBLE;
        Visit root{{bus, rootPath}, {}, {}, {}, {}};
        std::vector<Visit*> rootLevel{&root};
        requestChildren(rootLevel);
        if (!pipeline_.drain(deadline_))
            return std::nullopt;

        std::vector<Visit> windows = visitsOf(root.children);
        requestFacts(windows);
        if (!pipeline_.drain(deadline_))
            return std::nullopt;
        std::vector<Visit> level;
        for (auto& window : windows) {
            if (window.states && window.states->test(ATSPI_STATE_ACTIVE))
                level.push_back(window);
        }
        if (level.empty())
            level = std::move(windows);

        int visited = 0;
        bool statesKnown = true;
        while (!level.empty() && visited < AtspiFocusSearch::elementLimit) {
            if (level.size() > static_cast<std::size_t>(AtspiFocusSearch::elementLimit - visited))
                level.resize(static_cast<std::size_t>(AtspiFocusSearch::elementLimit - visited));
            if (!statesKnown) {
                requestFacts(level);
                if (!pipeline_.drain(deadline_))
                    return std::nullopt;
            }
            visited += static_cast<int>(level.size());
            std::vector<Visit*> showing;
            for (auto& visit : level) {
                if (!visit.states)
                    continue;
                if (visit.states->test(ATSPI_STATE_FOCUSED))
                    return AtspiFocusSearch::Found{visit.object.bus, visit.object.path};
                if (visit.states->test(descendState) && visit.childrenMayBeListed())
                    showing.push_back(&visit);
            }
            requestChildren(showing);
            if (!pipeline_.drain(deadline_))
                return std::nullopt;
            std::vector<Visit> next;
            for (const auto* visit : showing) {
                for (auto& child : visitsOf(visit->children))
                    next.push_back(std::move(child));
            }
            level = std::move(next);
            statesKnown = false;
        }
        return std::nullopt;
    }

private:
    static std::vector<Visit> visitsOf(const std::vector<AtspiReplies::Reference>& references)
    {
        std::vector<Visit> visits;
        visits.reserve(references.size());
        for (const auto& reference : references)
            visits.push_back(Visit{reference, {}, {}, {}, {}});
        return visits;
    }

    // States, role and child count, asked together.
    void requestFacts(std::vector<Visit>& visits)
    {
        for (auto& visit : visits) {
            ask(visit.object, accessibleInterface, "GetState", nullptr, "(au)", [&visit](GVariant* reply) { visit.states = AtspiReplies::states(reply); });
            ask(visit.object, accessibleInterface, "GetRole", nullptr, "(u)", [&visit](GVariant* reply) {
                guint32 role = 0;
                g_variant_get(reply, "(u)", &role);
                visit.role = role;
            });
            ask(visit.object, propertiesInterface, "Get", g_variant_new("(ss)", accessibleInterface, "ChildCount"), "(v)",
                [&visit](GVariant* reply) { visit.childCount = AtspiReplies::int32Property(reply); });
        }
    }

    void requestChildren(const std::vector<Visit*>& visits)
    {
        for (auto* visit : visits) {
            ask(visit->object, accessibleInterface, "GetChildren", nullptr, "(a(so))", [visit](GVariant* reply) { visit->children = AtspiReplies::children(reply); });
        }
    }

    // `use` sees the reply, held or asked for; it is not called when the call fails.
    void ask(const AtspiReplies::Reference& object, const char* interface, const char* method, GVariant* parameters, const char* replyType,
        std::function<void(GVariant*)> use)
    {
        OwnedVariant arguments = ownedVariant(parameters);
        if (held_) {
            if (auto reply = held_(object.bus, object.path, interface, method, arguments.get());
                reply && g_variant_is_of_type(reply.get(), G_VARIANT_TYPE(replyType))) {
                use(reply.get());
                return;
            }
        }
        pipeline_.submit(object.bus, object.path, interface, method, std::move(arguments), replyType, timeout_,
            [use = std::move(use)](OwnedVariant reply, const GError*) {
                if (reply)
                    use(reply.get());
            });
    }

    DBusCallPipeline pipeline_;
    const AtspiFocusSearch::HeldReply& held_;
    int timeout_;
    std::chrono::steady_clock::time_point deadline_;
};

} // namespace

AtspiFocusSearch::AtspiFocusSearch(
    DBusSocket& socket, DBusCallTally& callCounter, int callTimeoutMilliseconds, HeldReply held)
    : socket_(socket)
    , callCounter_(callCounter)
    , callTimeoutMilliseconds_(callTimeoutMilliseconds)
    , held_(std::move(held))
{
}

std::optional<AtspiFocusSearch::Found> AtspiFocusSearch::run(const std::string& bus, Descent descent)
{
    Search search(socket_, callCounter_, callTimeoutMilliseconds_, held_);
    return search.run(bus, descent);
}

} // namespace orvane
