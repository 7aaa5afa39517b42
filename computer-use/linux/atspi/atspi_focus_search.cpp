#include "linux/atspi/atspi_focus_search.hpp"

#include "linux/atspi/atspi_accessibility.hpp"
#include "linux/atspi/atspi_names.hpp"
#include "linux/atspi/atspi_replies.hpp"
#include "linux/atspi/atspi_role_table.hpp"
#include "linux/dbus/dbus_call_pipeline.hpp"

#include <atspi/atspi-constants.h>

#include <chrono>
#include <vector>

namespace orvane {

namespace {

using AtspiNames::rootPath;

struct Visit {
    AtspiReplies::Reference object;
    std::optional<AtspiReplies::States> states;
    std::optional<AtspiRole> role;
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
        const auto vocabularyRole = AtspiRoleTable::vocabularyRole(*role, states && states->test(ATSPI_STATE_MULTI_LINE));
        return !AtspiAccessibility::isLongContainer(vocabularyRole, *childCount);
    }
};

class Search {
public:
    Search(DBusSocket& socket, DBusCallTally& callCounter, int timeout, const AtspiFocusSearch::HeldReply& held)
        : pipeline_(socket, callCounter), held_(held), timeout_(timeout),
          deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(AtspiFocusSearch::boundMilliseconds))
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
            ask(visit.object, AtspiCalls::request(AtspiCalls::getState),
                [&visit](GVariant* reply) { visit.states = AtspiCalls::getState.decode(reply); });
            ask(visit.object, AtspiCalls::request(AtspiCalls::getRole),
                [&visit](GVariant* reply) { visit.role = AtspiCalls::getRole.decode(reply); });
            ask(visit.object, AtspiCalls::accessibleProperty("ChildCount"),
                [&visit](GVariant* reply) { visit.childCount = AtspiReplies::int32Property(reply); });
        }
    }

    void requestChildren(const std::vector<Visit*>& visits)
    {
        for (auto* visit : visits) {
            ask(visit->object, AtspiCalls::request(AtspiCalls::getChildren),
                [visit](GVariant* reply) { visit->children = AtspiCalls::getChildren.decode(reply); });
        }
    }

    // `use` sees the reply, held or asked for; it is not called when the call fails.
    void ask(const AtspiReplies::Reference& object, AtspiCalls::Request request, std::function<void(GVariant*)> use)
    {
        const auto& call = *request.call;
        if (held_) {
            if (auto reply = held_(object.bus, object.path, request);
                reply && g_variant_is_of_type(reply.get(), G_VARIANT_TYPE(call.replyType))) {
                use(reply.get());
                return;
            }
        }
        pipeline_.submit(object.bus, object.path, call.interface, call.member, std::move(request.arguments), call.replyType, timeout_,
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

AtspiFocusSearch::AtspiFocusSearch(DBusSocket& socket, DBusCallTally& callCounter, int callTimeoutMilliseconds, HeldReply held)
    : socket_(socket), callCounter_(callCounter), callTimeoutMilliseconds_(callTimeoutMilliseconds), held_(std::move(held))
{
}

std::optional<AtspiFocusSearch::Found> AtspiFocusSearch::run(const std::string& bus, Descent descent)
{
    Search search(socket_, callCounter_, callTimeoutMilliseconds_, held_);
    return search.run(bus, descent);
}

} // namespace orvane
