#pragma once
// The rows of a long container (a table, list, outline or browser with more than
// AtspiAccessibility::rowListLimit children) found without listing its children: Chromium reaches
// each child by index at a cost that grows with the index, so listing 100,000 rows keeps it busy
// for minutes. A search reads rows by index and their frames (VisibleRowSearch), each row and
// each frame once however often it looks at it.
//
// One search is used by one thread, for one container, while the container's object lives.

#include "linux/atspi/atspi_object.hpp"
#include "platform/geometry.hpp"
#include "platform/accessibility_service.hpp"

#include <cstdint>
#include <map>
#include <optional>

namespace orvane {

class AtspiRowSearch {
public:
    AtspiRowSearch(AtspiObject::Channel& channel, const AtspiObject& container) : channel_(channel), container_(container) {}

    // The child count of a long container, or of an object with more than rowListLimit children
    // whose role is unknown; absent for anything else.
    static std::optional<std::int32_t> longContainerRowCount(const AtspiObject& object);

    // Absent when the read failed or named no object.
    const std::optional<Element>& row(std::int64_t index);
    std::optional<Rect> frame(std::int64_t index);
    // The row of the `count` whose frame holds `point`.
    std::optional<Element> rowAt(std::int32_t count, Point point);
    // The rows of the `count` that show where the container shows in its window (whose frame is
    // `windowFrame`), at most `limit`.
    ElementList visibleRows(std::int32_t count, std::optional<Rect> windowFrame, int limit);

private:
    AtspiObject::Channel& channel_;
    const AtspiObject& container_;
    std::map<std::int64_t, std::optional<Element>> rows_;
    std::map<std::int64_t, std::optional<Rect>> frames_;
};

} // namespace orvane
