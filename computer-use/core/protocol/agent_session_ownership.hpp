#pragma once
// The single owner session of the agent socket: the first authenticated connection claims
// it, further ones join it, and when the last one is gone after the claim it closes for
// good. A plain value; the listener mutates it under its session lock.

#include <cstdint>
#include <functional>
#include <unordered_set>

namespace orvane {

struct AgentSessionConnectionID {
    std::uint64_t rawValue = 0;
    bool operator==(const AgentSessionConnectionID&) const = default;
};

enum class AgentSessionRegistration { rejected, claimed, retained };

class AgentSessionOwnership {
public:
    AgentSessionRegistration registerConnection(AgentSessionConnectionID id, bool authenticated);
    // True exactly once: when the session has just closed.
    bool disconnect(AgentSessionConnectionID id);

    bool wasClaimed() const { return wasClaimed_; }
    bool sessionClosed() const { return sessionClosed_; }
    std::size_t connectionCount() const { return authenticatedConnections_.size(); }

private:
    struct Hash {
        std::size_t operator()(AgentSessionConnectionID id) const { return std::hash<std::uint64_t>{}(id.rawValue); }
    };
    std::unordered_set<AgentSessionConnectionID, Hash> authenticatedConnections_;
    bool wasClaimed_ = false;
    bool sessionClosed_ = false;
};

} // namespace orvane
