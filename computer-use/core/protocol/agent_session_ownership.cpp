#include "core/protocol/agent_session_ownership.hpp"

namespace orvane {

AgentSessionRegistration AgentSessionOwnership::registerConnection(AgentSessionConnectionID id, bool authenticated)
{
    if (!authenticated || sessionClosed_ || authenticatedConnections_.contains(id))
        return AgentSessionRegistration::rejected;
    authenticatedConnections_.insert(id);
    if (wasClaimed_)
        return AgentSessionRegistration::retained;
    wasClaimed_ = true;
    return AgentSessionRegistration::claimed;
}

bool AgentSessionOwnership::disconnect(AgentSessionConnectionID id)
{
    if (authenticatedConnections_.erase(id) == 0)
        return false;
    if (!wasClaimed_ || !authenticatedConnections_.empty())
        return false;
    sessionClosed_ = true;
    return true;
}

} // namespace orvane
