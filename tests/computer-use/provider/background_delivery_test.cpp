#include "core/snapshot/ax_state_digest.hpp"
#include "core/actions/background_native_events.hpp"
#include "scripted/scripted_accessibility.hpp"
#include "scripted/scripted_event_poster.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace Events = BackgroundNativeEvents;

constexpr std::int32_t pid = 321;
constexpr std::uint32_t windowId = 77;

// "type@x,y" for each posted mouse event; checks that every event went to the process with
// the window fields bound.
std::vector<std::string> mouseTrace(const std::vector<PostedEvent>& posted)
{
    std::vector<std::string> trace;
    for (const auto& [event, target] : posted) {
        EXPECT_EQ(target, pid);
        EXPECT_EQ(event.integerField(EventField::windowUnderMousePointer), windowId);
        EXPECT_EQ(event.integerField(EventField::windowUnderMousePointerThatCanHandleThisEvent), windowId);
        EXPECT_EQ(event.integerField(EventField::targetUnixProcessID), pid);
        EXPECT_EQ(event.source, EventSource{EventSourceState::privateState});
        auto number = [](double value) { return std::to_string(static_cast<int>(value)); };
        trace.push_back(std::to_string(event.mouseType) + "@" + number(event.location.x) + "," + number(event.location.y));
    }
    return trace;
}

struct Pauses {
    std::vector<std::int64_t> slept;
    Events::SleepMicroseconds sleeper()
    {
        return [this](std::int64_t microseconds) { slept.push_back(microseconds); };
    }
};

TEST(BackgroundNativeEvents, ClickPostsMoveThenPressPairsWithClickStatesFlagsAndPauses)
{
    struct Case {
        MouseButtonSelection button;
        int clickCount;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {MouseButtonSelection::left, 1, {"5@10,20", "1@10,20", "2@10,20"}},
        {MouseButtonSelection::right, 2, {"5@10,20", "3@10,20", "4@10,20", "3@10,20", "4@10,20"}},
        {MouseButtonSelection::middle, 7, {"5@10,20", "25@10,20", "26@10,20", "25@10,20", "26@10,20", "25@10,20", "26@10,20"}},
        {MouseButtonSelection::left, 0, {"5@10,20", "1@10,20", "2@10,20"}},
    };
    for (const auto& test : cases) {
        ScriptedEventPoster events;
        Pauses pauses;
        ASSERT_TRUE(Events::postBackgroundClick(events, pauses.sleeper(), {10, 20}, test.button, test.clickCount, EventFlags::shift, pid,
            windowId, 25000));
        const auto posted = events.posted();
        EXPECT_EQ(mouseTrace(posted), test.trace);
        EXPECT_EQ(pauses.slept, std::vector<std::int64_t>(test.trace.size(), 25000));
        for (std::size_t index = 0; index < posted.size(); ++index) {
            EXPECT_EQ(posted[index].event.flags, EventFlags::shift);
            EXPECT_EQ(posted[index].event.mouseButton, Events::mouseButtonNumber(test.button));
            const std::int64_t clickState = index == 0 ? 0 : static_cast<std::int64_t>((index + 1) / 2);
            EXPECT_EQ(posted[index].event.integerField(EventField::mouseEventClickState), clickState);
        }
    }
}

TEST(BackgroundNativeEvents, ClickAnswersFalseWhenASourceOrEventCannotBeMade)
{
    ScriptedEventPoster noSource;
    noSource.failSources({EventSourceState::privateState});
    Pauses pauses;
    EXPECT_FALSE(Events::postBackgroundClick(noSource, pauses.sleeper(), {1, 1}, MouseButtonSelection::left, 1, 0, pid, windowId, 0));
    EXPECT_TRUE(noSource.posted().empty());

    ScriptedEventPoster noUp;
    noUp.failMouseEvents({MouseEventType::leftMouseUp});
    EXPECT_FALSE(Events::postBackgroundClick(noUp, pauses.sleeper(), {1, 1}, MouseButtonSelection::left, 2, 0, pid, windowId, 0));
    // Neither half of a press is posted when its pair cannot be made.
    EXPECT_EQ(mouseTrace(noUp.posted()), std::vector<std::string>{"5@1,1"});
}

TEST(BackgroundNativeEvents, DragWalksEvenStepsAndReleasesWhereItStopped)
{
    ScriptedEventPoster events;
    Pauses pauses;
    ASSERT_TRUE(Events::postBackgroundDrag(events, pauses.sleeper(), {0, 0}, {100, 50}, pid, windowId, 4));
    EXPECT_EQ(mouseTrace(events.posted()),
        (std::vector<std::string>{"5@0,0", "1@0,0", "6@25,12", "6@50,25", "6@75,37", "6@100,50", "2@100,50"}));
    EXPECT_EQ(pauses.slept, std::vector<std::int64_t>(4, 12000));

    ScriptedEventPoster zeroSteps;
    ASSERT_TRUE(Events::postBackgroundDrag(zeroSteps, pauses.sleeper(), {0, 0}, {10, 10}, pid, windowId, 0));
    EXPECT_EQ(mouseTrace(zeroSteps.posted()), (std::vector<std::string>{"5@0,0", "1@0,0", "6@10,10", "2@10,10"}));

    // Move, down and one dragged event can be made; the second dragged event cannot.
    ScriptedEventPoster cutShort;
    cutShort.failEventsAfter(3);
    EXPECT_FALSE(Events::postBackgroundDrag(cutShort, pauses.sleeper(), {0, 0}, {100, 0}, pid, windowId, 4));
    EXPECT_EQ(mouseTrace(cutShort.posted()), (std::vector<std::string>{"5@0,0", "1@0,0", "6@25,0"}));
}

TEST(BackgroundNativeEvents, DragSequenceOverACallbackReleasesAtTheLastGoodPointOnFailure)
{
    std::vector<std::string> trace;
    Pauses pauses;
    int failAt = -1;
    const auto post = [&](int type, Point at) {
        if (type == MouseEventType::leftMouseDragged && static_cast<int>(trace.size()) == failAt)
            return false;
        trace.push_back(std::to_string(type) + "@" + std::to_string(static_cast<int>(at.x)));
        return true;
    };
    EXPECT_TRUE(Events::executeBackgroundDragSequence({0, 0}, {30, 0}, 3, post, pauses.sleeper()));
    EXPECT_EQ(trace, (std::vector<std::string>{"5@0", "1@0", "6@10", "6@20", "6@30", "2@30"}));
    EXPECT_EQ(pauses.slept, std::vector<std::int64_t>(3, 12000));

    trace.clear();
    failAt = 3; // the second dragged event
    EXPECT_FALSE(Events::executeBackgroundDragSequence({0, 0}, {30, 0}, 3, post, pauses.sleeper()));
    EXPECT_EQ(trace, (std::vector<std::string>{"5@0", "1@0", "6@10", "2@10"}));
}

TEST(BackgroundNativeEvents, ScrollAndMoveAreSingleBoundEvents)
{
    ScriptedEventPoster events;
    ASSERT_TRUE(Events::postBackgroundScroll(events, {5, 6}, 0, -12, pid, windowId));
    ASSERT_TRUE(Events::postBackgroundMouseMove(events, {7, 8}, pid, windowId));
    const auto posted = events.posted();
    ASSERT_EQ(posted.size(), 2u);
    const auto& scroll = posted[0].event;
    EXPECT_EQ(scroll.kind, InputEvent::Kind::scrollWheel);
    EXPECT_EQ(scroll.location, (Point{5, 6}));
    EXPECT_EQ(scroll.scrollUnit, ScrollEventUnit::line);
    EXPECT_EQ(scroll.wheelCount, 2);
    EXPECT_EQ(scroll.wheel1, 0);
    EXPECT_EQ(scroll.wheel2, -12);
    EXPECT_EQ(mouseTrace({posted[1]}), std::vector<std::string>{"5@7,8"});

    ScriptedEventPoster failing;
    failing.failScrollEvents(true);
    EXPECT_FALSE(Events::postBackgroundScroll(failing, {5, 6}, 12, 0, pid, windowId));
}

class AXStateDigestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_ = accessibility_.addApplication(pid, "Editor",
            {ScriptedNode("AXWindow")
                    .key("window")
                    .title("Doc")
                    .frame(0, 0, 400, 300)
                    .children({
                        ScriptedNode("AXTextField").key("field").title("Name").value(std::string("Hello")).frame(10, 20.5, 100, 20),
                        ScriptedNode("AXCheckBox").key("box").title("Bold").attribute("AXSelected", false),
                    })});
        accessibility_.setAttribute(app_, "AXFocusedUIElement", accessibility_.element("field"));
        accessibility_.setAttribute(app_, "AXFocusedWindow", accessibility_.element("window"));
        snapshot_.app.pid = pid;
        box_.element = accessibility_.element("box");
    }

    std::string digest(const ElementRecord* record) { return captureAXStateDigest(accessibility_, snapshot_, record); }

    ScriptedAccessibility accessibility_;
    Element app_;
    Snapshot snapshot_;
    ElementRecord box_;
};

TEST_F(AXStateDigestTest, NamesFocusedElementTargetAndFocusedWindow)
{
    EXPECT_EQ(digest(&box_), "f:AXTextField|Name|Hello|10.0,20.5;e:Bold||false||0;w:Doc|2");
    EXPECT_EQ(digest(nullptr), "f:AXTextField|Name|Hello|10.0,20.5;w:Doc|2");
    ElementRecord recognised; // a recognised-text record has no element
    EXPECT_EQ(digest(&recognised), digest(nullptr));
}

TEST_F(AXStateDigestTest, LeavesOutWhatCannotBeReadAndSeesOnlyTheFirst64CharactersOfAValue)
{
    accessibility_.removeAttribute(app_, "AXFocusedWindow");
    EXPECT_EQ(digest(nullptr), "f:AXTextField|Name|Hello|10.0,20.5");

    const auto field = accessibility_.element("field");
    const std::string prefix(64, 'x');
    accessibility_.setAttribute(field, "AXValue", prefix + "1");
    const auto before = digest(nullptr);
    accessibility_.setAttribute(field, "AXValue", prefix + "2");
    EXPECT_EQ(digest(nullptr), before);
    accessibility_.setAttribute(field, "AXValue", "y" + prefix.substr(1) + "2");
    EXPECT_NE(digest(nullptr), before);

    accessibility_.setAttribute(accessibility_.element("box"), "AXSelected", true);
    EXPECT_EQ(digest(&box_), digest(nullptr) + ";e:Bold||true||0");
}

} // namespace
} // namespace orvane
