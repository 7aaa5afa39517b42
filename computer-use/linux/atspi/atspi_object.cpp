#include "linux/atspi/atspi_object.hpp"

#include "linux/atspi/atspi_accessibility.hpp"
#include "linux/atspi/atspi_names.hpp"

#include <algorithm>

namespace orvane {

using AtspiNames::accessibleInterface;
using AtspiNames::actionInterface;
using AtspiNames::textInterface;

OwnedVariant AtspiObject::call(const AtspiCalls::Request& request) const
{
    if (bus_.empty())
        return nullptr;
    const auto sources = channel_.replyCache().sources();
    auto held = AtspiReplyCache::held(sources, bus_, path_, request);
    if (held.outcome == AtspiReplyCache::Outcome::answered)
        return std::move(held.reply);
    if (held.outcome == AtspiReplyCache::Outcome::refused)
        return nullptr;
    auto reply = channel_.send(bus_, path_, request);
    AtspiReplyCache::keep(sources, held, request, reply.get());
    return reply;
}

OwnedVariant AtspiObject::property(const char* interface, const char* name) const
{
    auto reply = call(AtspiCalls::property(interface, name));
    return reply ? AtspiCalls::getProperty.decode(reply.get()) : nullptr;
}

std::optional<std::string> AtspiObject::stringProperty(const char* interface, const char* name) const
{
    auto value = property(interface, name);
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING))
        return std::nullopt;
    return std::string(g_variant_get_string(value.get(), nullptr));
}

std::optional<AtspiRole> AtspiObject::role() const
{
    auto reply = call(AtspiCalls::request(AtspiCalls::getRole));
    return reply ? AtspiCalls::getRole.decode(reply.get()) : std::nullopt;
}

std::optional<AtspiReplies::States> AtspiObject::states() const
{
    auto reply = call(AtspiCalls::request(AtspiCalls::getState));
    if (!reply)
        return std::nullopt;
    return AtspiCalls::getState.decode(reply.get());
}

std::optional<AtspiObject::RoleAndStates> AtspiObject::roleAndStates() const
{
    const auto sources = channel_.replyCache().sources();
    const auto* known = sources.scope ? sources.scope->remembered(bus_, path_, sources.publication) : nullptr;
    if (known && known->roleAndStates)
        return known->roleAndStates;
    const auto role = this->role();
    if (!role)
        return std::nullopt;
    const auto states = this->states();
    // Read under one publication throughout, or read again next time.
    if (sources.scope && states && channel_.replyCache().sources().publication == sources.publication)
        sources.scope->remember(bus_, path_, sources.publication).roleAndStates = RoleAndStates{*role, *states};
    return RoleAndStates{*role, states.value_or(AtspiReplies::States{})};
}

std::optional<AtspiReplies::Interfaces> AtspiObject::interfaces() const
{
    const auto sources = channel_.replyCache().sources();
    const auto* known = sources.scope ? sources.scope->remembered(bus_, path_, sources.publication) : nullptr;
    if (known && known->interfaces)
        return known->interfaces;
    auto reply = call(AtspiCalls::request(AtspiCalls::getInterfaces));
    if (!reply)
        return std::nullopt;
    const auto interfaces = AtspiCalls::getInterfaces.decode(reply.get());
    if (sources.scope && channel_.replyCache().sources().publication == sources.publication)
        sources.scope->remember(bus_, path_, sources.publication).interfaces = interfaces;
    return interfaces;
}

std::map<std::string, std::string> AtspiObject::attributes() const
{
    auto reply = call(AtspiCalls::request(AtspiCalls::getAttributes));
    return reply ? AtspiCalls::getAttributes.decode(reply.get()) : std::map<std::string, std::string>{};
}

std::optional<ElementList> AtspiObject::children() const
{
    auto reply = call(AtspiCalls::request(AtspiCalls::getChildren));
    if (!reply)
        return std::nullopt;
    ElementList elements;
    for (auto& child : AtspiCalls::getChildren.decode(reply.get()))
        elements.push_back(AtspiElementReference::element(std::move(child.bus), std::move(child.path)));
    return elements;
}

std::optional<std::string> AtspiObject::text() const
{
    auto reply = call(AtspiCalls::wholeText());
    if (!reply)
        return std::nullopt;
    return AtspiCalls::getText.decode(reply.get());
}

std::optional<Rect> AtspiObject::extents() const
{
    auto reply = call(AtspiCalls::screenExtents());
    return reply ? AtspiCalls::getExtents.decode(reply.get()) : std::nullopt;
}

std::optional<Element> AtspiObject::childAtIndex(std::int64_t index) const
{
    auto reply = call(AtspiCalls::indexed(AtspiCalls::getChildAtIndex, static_cast<gint32>(index)));
    auto child = reply ? AtspiCalls::getChildAtIndex.decode(reply.get()) : std::nullopt;
    return child ? std::optional<Element>(AtspiElementReference::element(std::move(child->bus), std::move(child->path))) : std::nullopt;
}

std::optional<std::int32_t> AtspiObject::integerCall(const AtspiCalls::Request& request) const
{
    auto reply = call(request);
    return reply ? AtspiCalls::Decode::integer(reply.get()) : std::nullopt;
}

bool AtspiObject::confirmedCall(const AtspiCalls::Request& request) const
{
    auto reply = call(request);
    return reply && AtspiCalls::Decode::confirmation(reply.get());
}

std::optional<std::int32_t> AtspiObject::integerProperty(const char* interface, const char* name) const
{
    auto value = property(interface, name);
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT32))
        return std::nullopt;
    return g_variant_get_int32(value.get());
}

std::optional<Element> AtspiObject::parent() const
{
    auto parent = property(accessibleInterface, "Parent");
    if (!parent || !g_variant_is_of_type(parent.get(), G_VARIANT_TYPE("(so)")))
        return std::nullopt;
    return AtspiElementReference::fromReference(parent.get()).value_or(Element());
}

std::optional<Element> AtspiObject::accessibleAtPoint(Point point) const
{
    auto reply = call(AtspiCalls::accessibleAtPoint(static_cast<gint32>(point.x), static_cast<gint32>(point.y)));
    auto found = reply ? AtspiCalls::getAccessibleAtPoint.decode(reply.get()) : std::nullopt;
    if (!found)
        return std::nullopt;
    return AtspiElementReference::element(std::move(found->bus), std::move(found->path));
}

std::optional<AccessibilityTextRange::CharacterRange> AtspiObject::textSelection() const
{
    const auto selections = integerCall(AtspiCalls::request(AtspiCalls::getNSelections));
    if (selections && *selections > 0) {
        auto reply = call(AtspiCalls::indexed(AtspiCalls::getSelection, 0));
        const auto range = reply ? AtspiCalls::getSelection.decode(reply.get()) : std::nullopt;
        if (!range)
            return std::nullopt;
        return AccessibilityTextRange::CharacterRange{range->first, range->second};
    }
    const auto caret = integerProperty(textInterface, "CaretOffset");
    if (!caret || *caret < 0)
        return std::nullopt;
    return AccessibilityTextRange::CharacterRange{*caret, *caret};
}

std::vector<std::string> AtspiObject::atspiActions() const
{
    std::vector<std::string> names;
    if (!channel_.profileOf(bus_).listsActions) {
        // Counted and named one by one (AtspiToolkitProfile); an unnamed one keeps its place.
        const auto count = integerProperty(actionInterface, "NActions").value_or(0);
        for (gint32 index = 0; index < std::min(count, AtspiToolkitProfile::namedActionLimit); ++index) {
            auto name = call(AtspiCalls::indexed(AtspiCalls::getActionName, index));
            names.push_back(name ? AtspiCalls::getActionName.decode(name.get()) : std::string());
        }
        return names;
    }
    auto reply = call(AtspiCalls::request(AtspiCalls::getActions));
    if (!reply)
        return names;
    names = AtspiCalls::getActions.decode(reply.get());
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (!AtspiAccessibility::needsActionName(names[index]))
            continue;
        if (auto name = call(AtspiCalls::indexed(AtspiCalls::getActionName, static_cast<gint32>(index))))
            names[index] = AtspiCalls::getActionName.decode(name.get());
    }
    return names;
}

} // namespace orvane
