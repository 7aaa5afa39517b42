#pragma once
// The replies the AT-SPI backend answers a read from before it asks the application, on two
// levels:
// - the published prefetch: one store a subtree prefetch filled (AtspiSubtreePrefetch), published
//   read-only for as long as its lease lives. It answers every thread, and refuses a call on an
//   interface the object does not implement (AtspiReplyStore). Each publication and each
//   withdrawal is a change of the cache's publication number.
// - the read scope: at most one at a time, of the thread that opened it. It keeps the replies of
//   that thread's reads (and of its preloads) and answers them again; a call that is not a read
//   forgets them all. It also remembers each object's role, states and interfaces once read (the
//   renderer asks some fifteen attributes of an object in a row, each translated from its role and
//   states, some from its interfaces), under
//   the publication they were read under: they answer only while that publication stands, so they
//   are what the replies would give.
// A read asks the scope, then the prefetch, then the application; what the application answered
// a read is kept in the scope.
//
// Thread rules, all here: the published store, the publication number and the scope's owner are
// guarded by the cache's own lock, never held across a call. A published store is not changed
// again; whoever holds it reads it without a lock. A scope's record is read and changed only by the
// thread that opened it (sources() gives it to that thread alone), and closed by it.

#include "linux/atspi/atspi_calls.hpp"
#include "linux/atspi/atspi_replies.hpp"
#include "linux/atspi/atspi_reply_store.hpp"
#include "platform/accessibility_service.hpp"

#include <atspi/atspi-constants.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace orvane {

class AtspiReplyCache {
public:
    struct RoleAndStates {
        AtspiRole role = ATSPI_ROLE_INVALID;
        AtspiReplies::States states;
    };

    // What one thread's read scope holds.
    class ScopeRecord {
    public:
        struct Remembered {
            std::string bus;
            std::uint64_t publication = 0;
            std::optional<RoleAndStates> roleAndStates;
            std::optional<AtspiReplies::Interfaces> interfaces;
        };

        AtspiReplyStore& replies() { return replies_; }
        // The object's record if it was made under this publication.
        const Remembered* remembered(std::string_view bus, std::string_view path, std::uint64_t publication) const;
        // The object's record for this publication, started over when it was for another.
        Remembered& remember(std::string_view bus, std::string_view path, std::uint64_t publication);
        void forget();

    private:
        struct PathHash {
            using is_transparent = void;
            std::size_t operator()(std::string_view path) const noexcept { return std::hash<std::string_view>{}(path); }
        };
        AtspiReplyStore replies_;
        // By object path; an object of another bus at the same path takes the place.
        std::unordered_map<std::string, Remembered, PathHash, std::equal_to<>> byPath_;
    };

    // What answers the calling thread's reads: its scope (or null), and the published prefetch (or
    // null) as the `publication`th change of it.
    struct Sources {
        ScopeRecord* scope = nullptr;
        std::shared_ptr<const AtspiReplyStore> prefetched;
        std::uint64_t publication = 0;
    };
    Sources sources();

    enum class Outcome {
        // Ask the application.
        unknown,
        answered,
        // The application would refuse it: the prefetch knows the object lacks the interface.
        refused,
    };
    struct Held {
        Outcome outcome = Outcome::unknown;
        OwnedVariant reply;
        // The call's key, made only when a store may hold it.
        std::string key;
    };
    // The answer the sources hold for a call, before it is sent. A call that is not a read forgets
    // the scope first. A prefetched reply of another type than the call's is not used.
    static Held held(const Sources& sources, std::string_view bus, std::string_view path, const AtspiCalls::Request& request);
    // Keeps what the application answered a read in the scope.
    static void keep(const Sources& sources, Held& held, const AtspiCalls::Request& request, GVariant* reply);
    // The reply the scope or the prefetch holds for this key, refusals not counted.
    static OwnedVariant answered(const Sources& sources, std::string_view key, const AtspiCalls::Request& request);

    // Opens the calling thread's scope; null when a scope is open already (on any thread).
    std::unique_ptr<AccessibilityReadScope> beginScope();
    // Publishes a prefetch until the lease ends, unless another was published meanwhile.
    std::unique_ptr<AccessibilityPrefetch> publish(std::shared_ptr<const AtspiReplyStore> store);

private:
    class ScopeLease;
    class PrefetchLease;

    std::mutex lock_;
    std::shared_ptr<const AtspiReplyStore> prefetched_;
    std::uint64_t publication_ = 0;
    std::thread::id scopeOwner_;
    std::unique_ptr<ScopeRecord> scope_;
};

} // namespace orvane
