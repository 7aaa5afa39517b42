// The change journal's record: which objects of which application announced a change after a
// position, and what it can no longer tell once it forgot (a new connection, or too many objects).

#include "linux/atspi/atspi_change_journal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace orvane {
namespace {

using Paths = AtspiChangeJournal::Paths;

TEST(AtspiChangeJournalRecord, TellsTheObjectsOfOneApplicationThatChangedAfterAPosition)
{
    AtspiChangeJournal::Record record;
    AtspiChangeJournal::note(record, ":1.5", "/a");
    const auto afterFirst = record.position;
    AtspiChangeJournal::note(record, ":1.5", "/b");
    AtspiChangeJournal::note(record, ":1.7", "/c");
    // A second event of an object moves it past the later position.
    AtspiChangeJournal::note(record, ":1.5", "/a");

    EXPECT_EQ(AtspiChangeJournal::changedSince(record, ":1.5", 0), Paths({"/a", "/b"}));
    EXPECT_EQ(AtspiChangeJournal::changedSince(record, ":1.5", afterFirst), Paths({"/a", "/b"}));
    EXPECT_EQ(AtspiChangeJournal::changedSince(record, ":1.7", afterFirst), Paths({"/c"}));
    EXPECT_EQ(AtspiChangeJournal::changedSince(record, ":1.5", record.position), Paths());
    EXPECT_EQ(AtspiChangeJournal::changedSince(record, ":1.9", 0), Paths());
}

TEST(AtspiChangeJournalRecord, TellsNothingAboutPositionsBeforeItForgot)
{
    AtspiChangeJournal::Record record;
    AtspiChangeJournal::note(record, ":1.5", "/a");
    const auto beforeForgetting = record.position;
    AtspiChangeJournal::forget(record);
    EXPECT_EQ(AtspiChangeJournal::changedSince(record, ":1.5", beforeForgetting), std::nullopt);
    const auto afterForgetting = record.position;
    EXPECT_EQ(AtspiChangeJournal::changedSince(record, ":1.5", afterForgetting), Paths());
    AtspiChangeJournal::note(record, ":1.5", "/b");
    EXPECT_EQ(AtspiChangeJournal::changedSince(record, ":1.5", afterForgetting), Paths({"/b"}));
}

TEST(AtspiChangeJournalRecord, ForgetsEverythingPastItsLimitOfObjects)
{
    AtspiChangeJournal::Record record;
    // Events of objects already recorded take no more room.
    for (int repeat = 0; repeat < 3; ++repeat)
        AtspiChangeJournal::note(record, ":1.5", "/same");
    const auto start = record.position;
    for (std::size_t object = 1; object < AtspiChangeJournal::maximumRecordedObjects; ++object)
        AtspiChangeJournal::note(record, ":1.5", "/" + std::to_string(object));
    ASSERT_EQ(AtspiChangeJournal::changedSince(record, ":1.5", start)->size(), AtspiChangeJournal::maximumRecordedObjects - 1);

    AtspiChangeJournal::note(record, ":1.6", "/one too many");
    EXPECT_EQ(AtspiChangeJournal::changedSince(record, ":1.5", start), std::nullopt);
    const auto afterForgetting = record.position;
    AtspiChangeJournal::note(record, ":1.5", "/new");
    EXPECT_EQ(AtspiChangeJournal::changedSince(record, ":1.5", afterForgetting), Paths({"/new"}));
}

// A caret move makes no object's kept replies stale, but counts as news of its application: a
// wait for its next announcement ends on it.
TEST(AtspiChangeJournalRecord, ACaretMoveMarksNoObjectButIsNewsOfItsApplication)
{
    AtspiChangeJournal::Record record;
    AtspiChangeJournal::note(record, ":1.5", "/label");
    const auto before = record.position;
    AtspiChangeJournal::noteCaretMove(record, ":1.5");
    EXPECT_EQ(AtspiChangeJournal::changedSince(record, ":1.5", before), Paths());
    EXPECT_GT(record.position, before);
    EXPECT_EQ(record.lastEventByBus[":1.5"], record.position);
    EXPECT_FALSE(record.lastEventByBus.contains(":1.7"));
}

} // namespace
} // namespace orvane
