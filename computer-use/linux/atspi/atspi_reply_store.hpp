#pragma once
// The replies one subtree prefetch gathered, keyed by the exact call that would have asked for
// them (bus, object path, interface, method and the arguments' type and values). The AT-SPI
// backend looks a call up here before sending it, so an answer from the store is the very reply
// the live call would have produced and the translation on top stays the same with or without a
// prefetch.
//
// Besides replies, the store knows each fetched object's AT-SPI interfaces: a call on one the
// object does not implement is answered as failed without a round trip, as the application
// itself would answer it.
//
// Filled by the one thread that runs the prefetch, then published read-only (shared_ptr to
// const); lookups on a published store may come from any thread. A later prefetch of the same
// application may take it back and fill it again, once nobody else holds it. A read scope's store is
// filled and read by the one thread that opened the scope.

#include "linux/atspi/atspi_calls.hpp"
#include "linux/atspi/atspi_replies.hpp"
#include "linux/runtime/glib_handles.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane {

class AtspiReplyStore {
public:
    enum class Outcome {
        // Not fetched: ask the application.
        unknown,
        answered,
        // The application would refuse the call (the interface is not implemented).
        failed,
    };
    struct Lookup {
        Outcome outcome = Outcome::unknown;
        OwnedVariant reply;
    };

    // The key of one call; `arguments` may be null (no arguments). Equal keys mean equal calls.
    static std::string key(std::string_view bus, std::string_view path, std::string_view interface, std::string_view method,
        GVariant* arguments);
    // The key of a request to the object at `path` on `bus`.
    static std::string key(std::string_view bus, std::string_view path, const AtspiCalls::Request& request)
    {
        return key(bus, path, request.call->interface, request.call->member, request.arguments.get());
    }

    void record(std::string key, OwnedVariant reply);
    void forget(std::string_view key);
    // Keeps the replies and interface records `keep` accepts, given the object's bus and path and
    // the call's method (empty for an interface record); all are judged before any is dropped.
    void keepOnly(const std::function<bool(std::string_view bus, std::string_view path, std::string_view method)>& keep);
    void recordInterfaces(std::string_view bus, std::string_view path, AtspiReplies::Interfaces interfaces);

    [[nodiscard]] Lookup lookup(std::string_view bus, std::string_view path, std::string_view interface, std::string_view method,
        GVariant* arguments) const;
    // The same with the call's key already made, for a caller that asks more than one store.
    [[nodiscard]] Lookup lookup(std::string_view key, std::string_view interface, GVariant* arguments) const;
    [[nodiscard]] Lookup lookup(std::string_view bus, std::string_view path, const AtspiCalls::Request& request) const
    {
        return lookup(key(bus, path, request), request);
    }
    [[nodiscard]] Lookup lookup(std::string_view key, const AtspiCalls::Request& request) const
    {
        return lookup(key, request.call->interface, request.arguments.get());
    }
    // The paths of the objects of `bus` holding a reply to `method`, in path order.
    std::vector<std::string> pathsAnswering(std::string_view bus, std::string_view method) const;
    std::size_t replyCount() const { return replies_.size(); }
    void clear();

private:
    // Not noexcept on purpose: libstdc++ then keeps each key's hash in its node, so that a lookup
    // compares long keys (which share the object's bus and path) only when their hashes agree.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    template <typename Value> using KeyedBy = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;

    KeyedBy<OwnedVariant> replies_;
    KeyedBy<AtspiReplies::Interfaces> interfacesByObject_;
};

} // namespace orvane
