#include "linux/atspi/atspi_row_search.hpp"

#include "linux/atspi/atspi_accessibility.hpp"
#include "linux/atspi/atspi_role_table.hpp"
#include "core/snapshot/visible_row_search.hpp"

namespace orvane {

std::optional<std::int32_t> AtspiRowSearch::longContainerRowCount(const AtspiObject& object)
{
    const auto count = object.integerProperty(AtspiNames::accessibleInterface, "ChildCount");
    if (!count || *count <= AtspiAccessibility::rowListLimit)
        return std::nullopt;
    const auto roleAndStates = object.roleAndStates();
    if (!roleAndStates)
        return count;
    // The application root holds no rows, whatever its role says.
    if (object.isApplicationRoot())
        return std::nullopt;
    const auto role = AtspiRoleTable::vocabularyRole(roleAndStates->role, roleAndStates->states.test(ATSPI_STATE_MULTI_LINE));
    return AtspiAccessibility::isLongContainer(role, *count) ? count : std::nullopt;
}

const std::optional<Element>& AtspiRowSearch::row(std::int64_t index)
{
    auto [entry, added] = rows_.try_emplace(index);
    if (added)
        entry->second = container_.childAtIndex(index);
    return entry->second;
}

std::optional<Rect> AtspiRowSearch::frame(std::int64_t index)
{
    auto [entry, added] = frames_.try_emplace(index);
    if (added) {
        const auto& found = row(index);
        const auto* reference = found ? found->as<AtspiElementReference>() : nullptr;
        entry->second = reference ? AtspiObject(channel_, *reference).extents() : std::nullopt;
    }
    return entry->second;
}

std::optional<Element> AtspiRowSearch::rowAt(std::int32_t count, Point point)
{
    const auto frameOf = [&](std::int64_t index) { return frame(index); };
    const auto index = VisibleRowSearch::firstRowReaching(count, point.y, frameOf);
    if (index >= count)
        return std::nullopt;
    const auto found = frame(index);
    if (!found || !found->contains(point))
        return std::nullopt;
    return row(index);
}

ElementList AtspiRowSearch::visibleRows(std::int32_t count, std::optional<Rect> windowFrame, int limit)
{
    const auto visible = VisibleRowSearch::visibleArea(container_.extents(), windowFrame);
    ElementList answer;
    for (const auto index : VisibleRowSearch::visibleRows(count, visible, limit, [&](std::int64_t index) { return frame(index); })) {
        if (const auto& found = row(index))
            answer.push_back(*found);
    }
    return answer;
}

} // namespace orvane
