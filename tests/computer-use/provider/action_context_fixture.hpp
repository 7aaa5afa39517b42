#pragma once
// The common part of action tests on a scripted desktop: the snapshot the provider would have
// taken before the action, an ActionContext that hands it to the handlers and notes how it was
// asked for, and records that point snapshot indices at scripted elements. Fixtures on top of it
// script the applications and fill the snapshot in their SetUp.

#include "core/actions/action_context.hpp"
#include "core/actions/delivery_outcome.hpp"
#include "scripted_desktop_fixture.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::testing {

class ActionContextTest : public ScriptedDesktopTest {
protected:
    using Handler = DeliveryOutcome (*)(const ActionContext&, const JSONParams&);

    Element element(std::string_view key) const { return accessibility_.element(key); }

    // Puts a record of the element with this key at the snapshot index; the caller may fill in more.
    ElementRecord& addRecord(std::int64_t index, std::string_view key, std::string role, std::vector<std::string> actions)
    {
        auto record = std::make_shared<ElementRecord>();
        record->index = index;
        record->element = element(key);
        record->role = std::move(role);
        record->actions = std::move(actions);
        snapshot_.elements[index] = record;
        return *record;
    }

    // Hands the handlers the prepared snapshot as their pre-action observation.
    ActionContext context()
    {
        return ActionContext{services_,
            [this](const JSONParams& params, bool allowPerceptionTarget) {
            observedParams_.push_back(params);
            perceptionTargetsAllowed_.push_back(allowPerceptionTarget);
            return snapshot_;
                             },
            selfPid};
    }

    // Request parameters naming the scripted "Editor", plus these.
    static JSONParams params(JSONParams extra)
    {
        extra.emplace("app", "Editor");
        return extra;
    }

    // Whether the last observation admitted a recognised-text target; absent before any.
    std::optional<bool> perceptionTargetAllowed() const
    {
        if (perceptionTargetsAllowed_.empty())
            return std::nullopt;
        return perceptionTargetsAllowed_.back();
    }

    DesktopServices services_ = services();
    Snapshot snapshot_;
    std::vector<JSONParams> observedParams_;
    std::vector<bool> perceptionTargetsAllowed_;
};

} // namespace orvane::testing
