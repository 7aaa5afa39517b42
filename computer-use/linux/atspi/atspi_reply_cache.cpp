#include "linux/atspi/atspi_reply_cache.hpp"

#include <utility>

namespace orvane {

const AtspiReplyCache::ScopeRecord::Remembered* AtspiReplyCache::ScopeRecord::remembered(std::string_view bus, std::string_view path,
    std::uint64_t publication) const
{
    const auto found = byPath_.find(path);
    if (found == byPath_.end() || found->second.bus != bus || found->second.publication != publication)
        return nullptr;
    return &found->second;
}

AtspiReplyCache::ScopeRecord::Remembered& AtspiReplyCache::ScopeRecord::remember(std::string_view bus, std::string_view path,
    std::uint64_t publication)
{
    auto found = byPath_.find(path);
    if (found == byPath_.end())
        found = byPath_.emplace(std::string(path), Remembered{}).first;
    auto& entry = found->second;
    if (entry.bus != bus || entry.publication != publication)
        entry = Remembered{std::string(bus), publication, std::nullopt, std::nullopt};
    return entry;
}

void AtspiReplyCache::ScopeRecord::forget()
{
    replies_.clear();
    byPath_.clear();
}

AtspiReplyCache::Sources AtspiReplyCache::sources()
{
    std::lock_guard guard(lock_);
    auto* scope = scope_ && scopeOwner_ == std::this_thread::get_id() ? scope_.get() : nullptr;
    return {scope, prefetched_, publication_};
}

AtspiReplyCache::Held AtspiReplyCache::held(const Sources& sources, std::string_view bus, std::string_view path,
    const AtspiCalls::Request& request)
{
    const auto& call = *request.call;
    auto* scope = sources.scope ? &sources.scope->replies() : nullptr;
    const bool read = call.reads();
    if (scope && !read)
        sources.scope->forget();
    Held held;
    if (!(scope && read) && !sources.prefetched)
        return held;
    held.key = AtspiReplyStore::key(bus, path, request);
    if (scope && read) {
        if (auto lookup = scope->lookup(held.key, request); lookup.outcome == AtspiReplyStore::Outcome::answered) {
            held.outcome = Outcome::answered;
            held.reply = std::move(lookup.reply);
            return held;
        }
    }
    if (sources.prefetched) {
        auto lookup = sources.prefetched->lookup(held.key, request);
        if (lookup.outcome == AtspiReplyStore::Outcome::failed) {
            held.outcome = Outcome::refused;
            return held;
        }
        if (lookup.outcome == AtspiReplyStore::Outcome::answered
            && (!call.replyType || g_variant_is_of_type(lookup.reply.get(), G_VARIANT_TYPE(call.replyType)))) {
            held.outcome = Outcome::answered;
            held.reply = std::move(lookup.reply);
        }
    }
    return held;
}

void AtspiReplyCache::keep(const Sources& sources, Held& held, const AtspiCalls::Request& request, GVariant* reply)
{
    if (!sources.scope || !reply || !request.call->reads())
        return;
    sources.scope->replies().record(std::move(held.key), sharedVariant(reply));
}

OwnedVariant AtspiReplyCache::answered(const Sources& sources, std::string_view key, const AtspiCalls::Request& request)
{
    const AtspiReplyStore* scope = sources.scope ? &sources.scope->replies() : nullptr;
    for (const AtspiReplyStore* store : {scope, sources.prefetched.get()}) {
        if (!store)
            continue;
        if (auto lookup = store->lookup(key, request); lookup.outcome == AtspiReplyStore::Outcome::answered)
            return std::move(lookup.reply);
    }
    return nullptr;
}

// Closes the scope of the thread that opened it.
class AtspiReplyCache::ScopeLease final : public AccessibilityReadScope {
public:
    explicit ScopeLease(AtspiReplyCache& cache) : cache_(cache) {}
    ~ScopeLease() override
    {
        std::lock_guard guard(cache_.lock_);
        cache_.scope_.reset();
        cache_.scopeOwner_ = {};
    }

private:
    AtspiReplyCache& cache_;
};

// Keeps one prefetch published while the renderer walks; withdrawing it sends later reads to the
// application again.
class AtspiReplyCache::PrefetchLease final : public AccessibilityPrefetch {
public:
    PrefetchLease(AtspiReplyCache& cache, std::shared_ptr<const AtspiReplyStore> store) : cache_(cache), store_(std::move(store)) {}
    ~PrefetchLease() override
    {
        std::lock_guard guard(cache_.lock_);
        if (cache_.prefetched_ == store_) {
            cache_.prefetched_.reset();
            ++cache_.publication_;
        }
    }

private:
    AtspiReplyCache& cache_;
    std::shared_ptr<const AtspiReplyStore> store_;
};

std::unique_ptr<AccessibilityReadScope> AtspiReplyCache::beginScope()
{
    std::lock_guard guard(lock_);
    if (scope_)
        return nullptr;
    scope_ = std::make_unique<ScopeRecord>();
    scopeOwner_ = std::this_thread::get_id();
    return std::make_unique<ScopeLease>(*this);
}

std::unique_ptr<AccessibilityPrefetch> AtspiReplyCache::publish(std::shared_ptr<const AtspiReplyStore> store)
{
    // The store it replaces is freed outside the lock.
    std::shared_ptr<const AtspiReplyStore> replaced;
    {
        std::lock_guard guard(lock_);
        replaced = std::exchange(prefetched_, store);
        ++publication_;
    }
    return std::make_unique<PrefetchLease>(*this, std::move(store));
}

} // namespace orvane
