#include "core/actions/input.hpp"

#include "core/actions/key_map.hpp"
#include "core/actions/key_modifier.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/support/unicode_case.hpp"
#include "core/support/utf16_text.hpp"

#include <optional>

namespace orvane::Input {

namespace {

// Virtual key 0 carries typed text: the Unicode string set on the event decides what it types.
constexpr std::uint16_t unicodeTextKey = 0;

std::optional<EventSource> sourceFor(EventPoster& events, EventDestination destination)
{
    if (destination == EventDestination::targetProcess)
        return events.createSource(EventSourceState::privateState);
    return std::nullopt;
}

void send(EventPoster& events, const InputEvent& event, std::int32_t pid, EventDestination destination)
{
    if (destination == EventDestination::targetProcess)
        events.postToPid(pid, event);
    else
        events.post(event);
}

ProviderError keyEventError()
{
    return ProviderError::coded("accessibility_error", "failed to create key event");
}

} // namespace

void typeText(EventPoster& events, const std::string& text, std::int32_t pid, EventDestination destination)
{
    for (const char16_t unit : Utf16Text::toUtf16(text)) {
        auto source = sourceFor(events, destination);
        auto down = events.createKeyboardEvent(source, unicodeTextKey, true);
        auto up = events.createKeyboardEvent(source, unicodeTextKey, false);
        if (!down || !up)
            throw ProviderError::coded("accessibility_error", "failed to create keyboard event");
        down->unicodeString = std::u16string(1, unit);
        up->unicodeString = std::u16string(1, unit);
        send(events, *down, pid, destination);
        send(events, *up, pid, destination);
    }
}

void pressKey(EventPoster& events, const std::string& key, std::int32_t pid, EventDestination destination)
{
    std::vector<KeyModifier> modifiers;
    std::optional<std::string> mainKey;
    for (std::size_t start = 0; start <= key.size();) {
        auto end = key.find('+', start);
        if (end == std::string::npos)
            end = key.size();
        // Parts are lower-cased but not trimmed: "cmd + a" names the keys "cmd " and " a".
        const auto part = UnicodeCase::lowercased(std::string_view(key).substr(start, end - start));
        start = end + 1;
        if (part.empty())
            continue;
        if (const auto modifier = keyModifierNamed(part))
            modifiers.push_back(*modifier);
        else
            mainKey = part;
    }
    const auto keyCode = mainKey ? KeyMap::keyCode(*mainKey) : std::nullopt;
    if (!keyCode)
        throw ProviderError::coded("invalid_argument", "unsupported key '" + key + "'");

    std::uint64_t flags = 0;
    std::size_t pressed = 0;
    // Lets go of the modifiers pressed so far, last first; a release that cannot be made is skipped.
    const auto release = [&] {
        while (pressed > 0) {
            const auto& modifier = modifiers[--pressed];
            flags &= ~modifier.flag;
            auto up = events.createKeyboardEvent(sourceFor(events, destination), modifier.keyCode, false);
            if (!up)
                continue;
            up->flags = flags;
            send(events, *up, pid, destination);
        }
    };

    for (const auto& modifier : modifiers) {
        auto down = events.createKeyboardEvent(sourceFor(events, destination), modifier.keyCode, true);
        if (!down) {
            // Only what was really pressed is held in the releases' flags.
            release();
            throw keyEventError();
        }
        flags |= modifier.flag;
        down->flags = flags;
        send(events, *down, pid, destination);
        ++pressed;
    }
    // Both halves are made before either is posted, so a failure never leaves the key held.
    auto down = events.createKeyboardEvent(sourceFor(events, destination), *keyCode, true);
    auto up = events.createKeyboardEvent(sourceFor(events, destination), *keyCode, false);
    if (!down || !up) {
        release();
        throw keyEventError();
    }
    down->flags = flags;
    up->flags = flags;
    send(events, *down, pid, destination);
    send(events, *up, pid, destination);
    release();
}

void pasteText(EventPoster& events, Pasteboard& pasteboard, MainLoop& mainLoop, const std::string& text, std::int32_t pid,
    EventDestination destination)
{
    auto saved = pasteboard.items();
    (void)pasteboard.clearContents();
    const bool placed = pasteboard.setString(text);
    const auto changeCount = pasteboard.changeCount();
    if (!placed) {
        restorePasteboardIfUnchanged(pasteboard, saved, changeCount);
        throw ProviderError::coded("accessibility_error", "failed to put the text on the pasteboard");
    }
    try {
        pressKey(events, "cmd+v", pid, destination);
    } catch (...) {
        restorePasteboardIfUnchanged(pasteboard, saved, changeCount);
        throw;
    }
    mainLoop.postAfter(pasteboardRestoreDelay,
        [&pasteboard, saved = std::move(saved), changeCount] { restorePasteboardIfUnchanged(pasteboard, saved, changeCount); });
}

void restorePasteboardIfUnchanged(Pasteboard& pasteboard, const std::vector<PasteboardItem>& saved, std::int64_t expectedChangeCount)
{
    if (pasteboard.changeCount() != expectedChangeCount)
        return;
    (void)pasteboard.clearContents();
    std::vector<PasteboardItem> items;
    for (const auto& item : saved) {
        if (!item.representations.empty())
            items.push_back(item);
    }
    if (!items.empty())
        (void)pasteboard.writeItems(items);
}

} // namespace orvane::Input
