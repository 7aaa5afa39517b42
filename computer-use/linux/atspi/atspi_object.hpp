#pragma once
// One AT-SPI object and the raw reads on it: each read is one call (AtspiCalls), answered from the
// read scope or the published prefetch when they hold it (AtspiReplyCache), else sent to the
// application through the channel, bounded by the application's timeout. Reads never throw: a
// failed read is an absent value.
//
// An object is a short-lived view used on one thread; the channel it reads through is shared.

#include "linux/atspi/atspi_calls.hpp"
#include "linux/atspi/atspi_element_reference.hpp"
#include "linux/atspi/atspi_names.hpp"
#include "linux/atspi/atspi_replies.hpp"
#include "linux/atspi/atspi_reply_cache.hpp"
#include "linux/atspi/atspi_toolkit_profile.hpp"
#include "core/actions/accessibility_text_range.hpp"
#include "linux/runtime/glib_handles.hpp"

#include <atspi/atspi-constants.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class AtspiObject {
public:
    // What every object's reads go through (AtspiAccessibility): its reply cache, the bus, and
    // what the application's toolkit may be sent.
    class Channel {
    public:
        virtual AtspiReplyCache& replyCache() = 0;
        // Sends the call to the application at `bus` and waits for its reply within the
        // application's bound; null when the call failed, the application is held back or there
        // is no bus.
        virtual OwnedVariant send(const std::string& bus, const std::string& path, const AtspiCalls::Request& request) = 0;
        virtual AtspiToolkitProfile profileOf(const std::string& bus) = 0;

    protected:
        ~Channel() = default;
    };

    AtspiObject(Channel& channel, const AtspiElementReference& reference)
        : channel_(channel), bus_(reference.busName()), path_(reference.path())
    {
    }
    AtspiObject(Channel& channel, std::string bus, std::string path) : channel_(channel), bus_(std::move(bus)), path_(std::move(path)) {}

    // Answered from the read scope or the published prefetch when they hold this very call, else
    // sent and awaited.
    OwnedVariant call(const AtspiCalls::Request& request) const;

    OwnedVariant property(const char* interface, const char* name) const;

    std::optional<std::string> stringProperty(const char* interface, const char* name) const;

    std::optional<AtspiRole> role() const;

    std::optional<AtspiReplies::States> states() const;

    using RoleAndStates = AtspiReplyCache::RoleAndStates;
    // Both at once, for the translations that need both; absent when the role is, no states when
    // they are. Inside a read scope they are read once while the same prefetch stands.
    std::optional<RoleAndStates> roleAndStates() const;

    // Absent when the object did not answer. Inside a read scope read once while the same
    // prefetch stands.
    std::optional<AtspiReplies::Interfaces> interfaces() const;

    std::map<std::string, std::string> attributes() const;

    std::optional<ElementList> children() const;

    std::optional<std::string> text() const;

    std::optional<Rect> extents() const;

    // Absent when the call failed or named no object.
    std::optional<Element> childAtIndex(std::int64_t index) const;

    // A call answering one integer ("(i)").
    std::optional<std::int32_t> integerCall(const AtspiCalls::Request& request) const;

    // A call answering "(b)"; false when it failed or said no.
    bool confirmedCall(const AtspiCalls::Request& request) const;

    std::optional<std::int32_t> integerProperty(const char* interface, const char* name) const;

    // Absent when the call failed; an empty element when the object has no parent.
    std::optional<Element> parent() const;

    std::optional<Element> accessibleAtPoint(Point point) const;

    // The first selection as character offsets, else the caret as an empty one.
    std::optional<AccessibilityTextRange::CharacterRange> textSelection() const;

    // The actions' names by index. GetActions gives the count, but its names are the localised
    // ones ("Click", or nothing at all in Chromium's web content), so a name is asked with
    // GetName unless its localised name is already one the vocabulary knows (each GetName is
    // one more call per action); the localised name stands in where GetName fails.
    std::vector<std::string> atspiActions() const;

    bool isApplicationRoot() const { return path_ == AtspiNames::rootPath; }
    const std::string& bus() const { return bus_; }
    const std::string& path() const { return path_; }

private:
    Channel& channel_;
    std::string bus_;
    std::string path_;
};

} // namespace orvane
