// The two levels of replies a read is answered from before the application is asked: the read
// scope of the thread that opened it, then the published prefetch. Which one answers, what makes
// each forget, that a scope is its own thread's alone, and that a prefetch stands exactly as long
// as its lease (unless a later one replaced it).

#include "linux/atspi/atspi_reply_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using Outcome = AtspiReplyCache::Outcome;

constexpr const char* bus = ":1.7";
constexpr const char* button = "/a/1";
constexpr const char* label = "/a/2";

OwnedVariant roleReply(AtspiRole role)
{
    return ownedVariant(g_variant_new("(u)", static_cast<guint32>(role)));
}

std::optional<AtspiRole> roleIn(const AtspiReplyCache::Held& held)
{
    return held.outcome == Outcome::answered ? AtspiCalls::getRole.decode(held.reply.get()) : std::nullopt;
}

// A prefetch that read the button's role and interfaces (no Text among them) and nothing of the label.
std::shared_ptr<const AtspiReplyStore> prefetchOfTheButton()
{
    auto store = std::make_shared<AtspiReplyStore>();
    store->record(AtspiReplyStore::key(bus, button, AtspiCalls::request(AtspiCalls::getRole)), roleReply(ATSPI_ROLE_PUSH_BUTTON));
    AtspiReplies::Interfaces interfaces;
    interfaces.add(AtspiNames::accessibleInterface);
    interfaces.add(AtspiNames::actionInterface);
    store->recordInterfaces(bus, button, interfaces);
    return store;
}

TEST(AtspiReplyCache, TheScopeAnswersFirstThenThePrefetchAndWhatNeitherHoldsIsAsked)
{
    AtspiReplyCache cache;
    const auto role = AtspiCalls::request(AtspiCalls::getRole);
    // Nothing published, no scope: nothing is looked up, not even a key made.
    auto nothing = AtspiReplyCache::held(cache.sources(), bus, button, role);
    EXPECT_EQ(nothing.outcome, Outcome::unknown);
    EXPECT_TRUE(nothing.key.empty());

    const auto lease = cache.publish(prefetchOfTheButton());
    EXPECT_EQ(roleIn(AtspiReplyCache::held(cache.sources(), bus, button, role)), ATSPI_ROLE_PUSH_BUTTON);
    EXPECT_EQ(AtspiReplyCache::held(cache.sources(), bus, label, role).outcome, Outcome::unknown);
    // The prefetch knows the button has no Text: the application would refuse the call.
    EXPECT_EQ(AtspiReplyCache::held(cache.sources(), bus, button, AtspiCalls::wholeText()).outcome, Outcome::refused);

    const auto scope = cache.beginScope();
    ASSERT_TRUE(scope);
    // What the application answered a read of the label is kept and answers the next one.
    auto asked = AtspiReplyCache::held(cache.sources(), bus, label, role);
    ASSERT_EQ(asked.outcome, Outcome::unknown);
    const auto answer = roleReply(ATSPI_ROLE_LABEL);
    AtspiReplyCache::keep(cache.sources(), asked, role, answer.get());
    EXPECT_EQ(roleIn(AtspiReplyCache::held(cache.sources(), bus, label, role)), ATSPI_ROLE_LABEL);
    // The scope's reply goes before the prefetch's.
    auto buttonRead = AtspiReplyCache::held(cache.sources(), bus, button, role);
    const auto newer = roleReply(ATSPI_ROLE_TOGGLE_BUTTON);
    AtspiReplyCache::keep(cache.sources(), buttonRead, role, newer.get());
    EXPECT_EQ(roleIn(AtspiReplyCache::held(cache.sources(), bus, button, role)), ATSPI_ROLE_TOGGLE_BUTTON);
    EXPECT_TRUE(AtspiReplyCache::answered(cache.sources(), AtspiReplyStore::key(bus, label, role), role));
}

TEST(AtspiReplyCache, ACallThatMayChangeAnythingForgetsTheScopeAndIsNeverKept)
{
    AtspiReplyCache cache;
    const auto scope = cache.beginScope();
    const auto role = AtspiCalls::request(AtspiCalls::getRole);
    auto read = AtspiReplyCache::held(cache.sources(), bus, label, role);
    const auto answer = roleReply(ATSPI_ROLE_LABEL);
    AtspiReplyCache::keep(cache.sources(), read, role, answer.get());
    cache.sources().scope->remember(bus, label, cache.sources().publication).interfaces = AtspiReplies::Interfaces{};

    const auto press = AtspiCalls::indexed(AtspiCalls::doAction, 0);
    auto action = AtspiReplyCache::held(cache.sources(), bus, button, press);
    EXPECT_EQ(action.outcome, Outcome::unknown);
    const auto done = ownedVariant(g_variant_new("(b)", TRUE));
    AtspiReplyCache::keep(cache.sources(), action, press, done.get());

    EXPECT_EQ(AtspiReplyCache::held(cache.sources(), bus, label, role).outcome, Outcome::unknown);
    EXPECT_FALSE(cache.sources().scope->remembered(bus, label, cache.sources().publication));
    EXPECT_EQ(AtspiReplyCache::held(cache.sources(), bus, button, press).outcome, Outcome::unknown);
}

TEST(AtspiReplyCache, APrefetchedReplyOfAnotherTypeThanTheCallsIsNotUsed)
{
    AtspiReplyCache cache;
    auto store = std::make_shared<AtspiReplyStore>();
    const auto role = AtspiCalls::request(AtspiCalls::getRole);
    store->record(AtspiReplyStore::key(bus, button, role), ownedVariant(g_variant_new("(s)", "push button")));
    const auto lease = cache.publish(store);
    EXPECT_EQ(AtspiReplyCache::held(cache.sources(), bus, button, role).outcome, Outcome::unknown);
}

TEST(AtspiReplyCache, AScopeIsItsThreadsAloneAndOneIsOpenAtATime)
{
    AtspiReplyCache cache;
    auto scope = cache.beginScope();
    ASSERT_TRUE(scope);
    EXPECT_TRUE(cache.sources().scope);
    EXPECT_FALSE(cache.beginScope());
    bool otherSawScope = true;
    bool otherOpenedOne = true;
    std::thread([&] {
        otherSawScope = cache.sources().scope != nullptr;
        otherOpenedOne = cache.beginScope() != nullptr;
    }).join();
    EXPECT_FALSE(otherSawScope);
    EXPECT_FALSE(otherOpenedOne);

    scope.reset();
    EXPECT_FALSE(cache.sources().scope);
    bool opened = false;
    std::thread([&] {
        auto own = cache.beginScope();
        opened = own && cache.sources().scope;
    }).join();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(cache.beginScope());
}

TEST(AtspiReplyCache, APrefetchStandsUntilItsLeaseEndsUnlessALaterOneReplacedIt)
{
    AtspiReplyCache cache;
    const auto start = cache.sources().publication;
    const auto first = prefetchOfTheButton();
    const auto second = prefetchOfTheButton();
    auto firstLease = cache.publish(first);
    EXPECT_EQ(cache.sources().prefetched, first);
    auto secondLease = cache.publish(second);
    EXPECT_EQ(cache.sources().prefetched, second);
    // The first lease ending withdraws nothing: the second prefetch is the one published.
    firstLease.reset();
    EXPECT_EQ(cache.sources().prefetched, second);
    EXPECT_EQ(cache.sources().publication, start + 2);
    secondLease.reset();
    EXPECT_FALSE(cache.sources().prefetched);
    EXPECT_EQ(cache.sources().publication, start + 3);
}

TEST(AtspiReplyCache, RememberedFactsStandForTheirPublicationAndObjectOnly)
{
    AtspiReplyCache cache;
    const auto scope = cache.beginScope();
    auto* record = cache.sources().scope;
    const auto publication = cache.sources().publication;
    record->remember(bus, button, publication).roleAndStates = AtspiReplyCache::RoleAndStates{ATSPI_ROLE_PUSH_BUTTON, {}};
    ASSERT_TRUE(record->remembered(bus, button, publication));
    EXPECT_EQ(record->remembered(bus, button, publication)->roleAndStates->role, ATSPI_ROLE_PUSH_BUTTON);
    EXPECT_FALSE(record->remembered(bus, label, publication));
    EXPECT_FALSE(record->remembered(":1.8", button, publication));
    const auto lease = cache.publish(prefetchOfTheButton());
    const auto later = cache.sources().publication;
    EXPECT_NE(later, publication);
    EXPECT_FALSE(record->remembered(bus, button, later));
    // Remembering under the new publication starts the object's record over.
    record->remember(bus, button, later).interfaces = AtspiReplies::Interfaces{};
    EXPECT_FALSE(record->remembered(bus, button, later)->roleAndStates);
    // An object of another bus at the same path takes the place.
    record->remember(":1.8", button, later);
    EXPECT_FALSE(record->remembered(bus, button, later));
}

// Readers on several threads while prefetches replace one another: each reads a whole store, which
// answers it (the sanitizers watch the cache's lock).
TEST(AtspiReplyCache, ReadersOnOtherThreadsReadWholeStoresWhilePrefetchesReplaceOneAnother)
{
    AtspiReplyCache cache;
    auto lease = cache.publish(prefetchOfTheButton());
    std::atomic<bool> publishing = true;
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 3; ++reader) {
        readers.emplace_back([&] {
            const auto role = AtspiCalls::request(AtspiCalls::getRole);
            while (publishing) {
                const auto sources = cache.sources();
                const auto held = AtspiReplyCache::held(sources, bus, button, role);
                ASSERT_TRUE(sources.prefetched);
                EXPECT_EQ(roleIn(held), ATSPI_ROLE_PUSH_BUTTON);
            }
        });
    }
    // Each new prefetch replaces the last before the last one's lease ends: one is always published.
    for (int round = 0; round < 2000; ++round)
        lease = cache.publish(prefetchOfTheButton());
    publishing = false;
    for (auto& reader : readers)
        reader.join();
}

} // namespace
} // namespace orvane
