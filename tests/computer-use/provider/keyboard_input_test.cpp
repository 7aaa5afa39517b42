#include "core/actions/input.hpp"
#include "core/protocol/provider_error.hpp"
#include "scripted_desktop_fixture.hpp"

#include <cstdio>

namespace orvane::testing {
namespace {

using Input::EventDestination;

constexpr std::int32_t pid = 321;

// "down 55 cmd" for each posted key event: direction, virtual key and the modifier flags held.
std::vector<std::string> keyTrace(const std::vector<PostedEvent>& posted)
{
    std::vector<std::string> trace;
    for (const auto& [event, target] : posted) {
        std::string flags;
        for (const auto& [flag, name] : {std::pair{EventFlags::command, "cmd"}, std::pair{EventFlags::control, "ctrl"},
                 std::pair{EventFlags::alternate, "alt"}, std::pair{EventFlags::shift, "shift"}}) {
            if (event.flags & flag)
                flags += std::string(flags.empty() ? " " : "|") + name;
        }
        trace.push_back(std::string(event.keyDown ? "down " : "up ") + std::to_string(event.virtualKey) + flags);
    }
    return trace;
}

class KeyboardInputTest : public ScriptedDesktopTest {
protected:
    std::string pressKey(const std::string& key, EventDestination destination = EventDestination::targetProcess)
    {
        return errorOf([&] { Input::pressKey(events_, key, pid, destination); });
    }
};

TEST_F(KeyboardInputTest, PressKeyHoldsModifiersInOrderAndReleasesThemInReverse)
{
    struct Case {
        std::string key;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {"cmd+shift+t", {"down 55 cmd", "down 56 cmd|shift", "down 17 cmd|shift", "up 17 cmd|shift", "up 56 cmd", "up 55"}},
        {"Return", {"down 36", "up 36"}},
        {"CMD+A", {"down 55 cmd", "down 0 cmd", "up 0 cmd", "up 55"}},
        // A later main key replaces an earlier one; empty parts are dropped.
        {"a+b", {"down 11", "up 11"}},
        {"alt++page_down", {"down 58 alt", "down 121 alt", "up 121 alt", "up 58"}},
        // Duplicates are pressed twice; releasing the first already clears the flag.
        {"ctrl+control+x", {"down 59 ctrl", "down 59 ctrl", "down 7 ctrl", "up 7 ctrl", "up 59", "up 59"}},
        {"super+\\", {"down 55 cmd", "down 42 cmd", "up 42 cmd", "up 55"}},
        {"option+Esc", {"down 58 alt", "down 53 alt", "up 53 alt", "up 58"}},
    };
    for (const auto& testCase : cases) {
        events_.clearPosted();
        ASSERT_EQ(pressKey(testCase.key), "no error") << testCase.key;
        EXPECT_EQ(keyTrace(events_.posted()), testCase.trace) << testCase.key;
    }
}

TEST_F(KeyboardInputTest, PressKeyRefusesUnknownKeysBeforePostingAnything)
{
    // Parts are not trimmed, function keys have no entry, and "-" is a key, not a separator.
    for (const std::string key : {"F5", "cmd+", "cmd + a", "", "+", "shift", "Cmd-A", "a+cmd+bogus"})
        EXPECT_EQ(pressKey(key), "invalid_argument: unsupported key '" + key + "'");
    EXPECT_TRUE(events_.posted().empty());
}

TEST_F(KeyboardInputTest, PressKeyGoesToTheProcessFromPrivateSourcesOrToTheGlobalTapWithoutSource)
{
    ASSERT_EQ(pressKey("cmd+v", EventDestination::targetProcess), "no error");
    for (const auto& [event, target] : events_.posted()) {
        EXPECT_EQ(target, pid);
        EXPECT_EQ(event.source, EventSource{EventSourceState::privateState});
    }
    events_.clearPosted();
    ASSERT_EQ(pressKey("cmd+v", EventDestination::globalTap), "no error");
    for (const auto& [event, target] : events_.posted()) {
        EXPECT_EQ(target, std::nullopt);
        EXPECT_EQ(event.source, std::nullopt);
    }
    EXPECT_EQ(events_.posted().size(), 4u);
}

TEST_F(KeyboardInputTest, PressKeyReleasesWhatItHeldWhenAnEventCannotBeMade)
{
    // The main key cannot be made: nothing of it is posted, the modifiers come back up.
    events_.failKeys({17});
    EXPECT_EQ(pressKey("cmd+shift+t"), "accessibility_error: failed to create key event");
    EXPECT_EQ(keyTrace(events_.posted()), (std::vector<std::string>{"down 55 cmd", "down 56 cmd|shift", "up 56 cmd", "up 55"}));

    // The second modifier cannot be made: the first is released.
    events_.clearPosted();
    events_.failKeys({56});
    EXPECT_EQ(pressKey("cmd+shift+t"), "accessibility_error: failed to create key event");
    EXPECT_EQ(keyTrace(events_.posted()), (std::vector<std::string>{"down 55 cmd", "up 55"}));
}

TEST_F(KeyboardInputTest, TypingSendsOneKeyPairPerUtf16CodeUnit)
{
    ASSERT_EQ(errorOf([&] { Input::typeText(events_, "a\xc3\xa9\xf0\x9f\x98\x80", pid, EventDestination::targetProcess); }), "no error");
    const auto posted = events_.posted();
    const std::vector<char16_t> units{u'a', u'\u00e9', 0xD83D, 0xDE00};
    ASSERT_EQ(posted.size(), 2 * units.size());
    for (std::size_t index = 0; index < posted.size(); ++index) {
        const auto& [event, target] = posted[index];
        EXPECT_EQ(target, pid);
        EXPECT_EQ(event.source, EventSource{EventSourceState::privateState});
        EXPECT_EQ(event.virtualKey, 0);
        EXPECT_EQ(event.keyDown, index % 2 == 0);
        EXPECT_EQ(event.unicodeString, std::u16string(1, units[index / 2]));
    }

    events_.clearPosted();
    ASSERT_EQ(errorOf([&] { Input::typeText(events_, "ok", pid, EventDestination::globalTap); }), "no error");
    ASSERT_EQ(events_.posted().size(), 4u);
    EXPECT_EQ(events_.posted()[0].pid, std::nullopt);
    EXPECT_EQ(events_.posted()[0].event.source, std::nullopt);

    events_.clearPosted();
    events_.failKeyboardEvents(true);
    EXPECT_EQ(errorOf([&] { Input::typeText(events_, "ok", pid, EventDestination::globalTap); }),
        "accessibility_error: failed to create keyboard event");
    EXPECT_TRUE(events_.posted().empty());
}

class PasteTest : public KeyboardInputTest {
protected:
    void SetUp() override { pasteboard_.copyFromElsewhere(saved_); }

    std::string paste(const std::string& text)
    {
        return errorOf([&] { Input::pasteText(events_, pasteboard_, mainLoop_, text, pid, EventDestination::targetProcess); });
    }

    void runFor(std::chrono::milliseconds duration)
    {
        mainLoop_.advance(duration);
        (void)mainLoop_.runPending();
    }

    // What the user had copied: a rich item with two types, and an item without any data.
    const std::vector<PasteboardItem> saved_{{{{"text/html", "<b>mine</b>"}, {"text/plain", "mine"}}}, {}};
    const std::vector<PasteboardItem> restored_{{{{"text/html", "<b>mine</b>"}, {"text/plain", "mine"}}}};
};

TEST_F(PasteTest, PastesWithCommandVAndPutsThePreviousContentBackLater)
{
    ASSERT_EQ(paste("pasted"), "no error");
    EXPECT_EQ(keyTrace(events_.posted()), (std::vector<std::string>{"down 55 cmd", "down 9 cmd", "up 9 cmd", "up 55"}));
    EXPECT_EQ(pasteboard_.string(), "pasted");

    runFor(Input::pasteboardRestoreDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(pasteboard_.string(), "pasted");
    runFor(std::chrono::milliseconds(1));
    EXPECT_EQ(pasteboard_.items(), restored_);
}

TEST_F(PasteTest, LeavesThePasteboardAloneWhenSomeoneElseCopiedInBetween)
{
    ASSERT_EQ(paste("pasted"), "no error");
    const std::vector<PasteboardItem> theirs{{{{"text/plain", "theirs"}}}};
    pasteboard_.copyFromElsewhere(theirs);
    runFor(Input::pasteboardRestoreDelay);
    EXPECT_EQ(pasteboard_.items(), theirs);
}

TEST_F(PasteTest, RestoresAtOnceWhenTheKeyPressFails)
{
    events_.failKeys({9});
    EXPECT_EQ(paste("pasted"), "accessibility_error: failed to create key event");
    EXPECT_EQ(pasteboard_.items(), restored_);
    mainLoop_.advance(Input::pasteboardRestoreDelay);
    EXPECT_EQ(mainLoop_.runPending(), 0);
    EXPECT_EQ(pasteboard_.items(), restored_);
}

TEST_F(PasteTest, FailsWithoutPressingKeysWhenTheTextCannotBePlaced)
{
    pasteboard_.failWrites(true);
    EXPECT_EQ(paste("pasted"), "accessibility_error: failed to put the text on the pasteboard");
    EXPECT_TRUE(events_.posted().empty());
    EXPECT_NE(pasteboard_.string(), "pasted");
}

TEST_F(PasteTest, AnEmptyPasteboardStaysEmpty)
{
    pasteboard_.copyFromElsewhere({});
    ASSERT_EQ(paste("pasted"), "no error");
    runFor(Input::pasteboardRestoreDelay);
    EXPECT_TRUE(pasteboard_.items().empty());
}

} // namespace
} // namespace orvane::testing
