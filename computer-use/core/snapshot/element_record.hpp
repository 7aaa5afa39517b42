#pragma once
// ElementRecord: one rendered line of a snapshot, addressable by its index. Accessibility
// records carry the live element; recognised-text records carry none. Records are shared,
// immutable once the snapshot is built, and safe to read from any thread.

#include "platform/geometry.hpp"
#include "platform/accessibility_service.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct ElementRecord {
    std::int64_t index = 0;
    std::optional<Element> element;
    std::string role;
    std::string name;
    std::optional<std::string> value;
    // Relative to the window's top-left corner.
    std::optional<Rect> localFrame;
    std::vector<std::string> actions;
    std::vector<std::string> traits;
    std::string signature;
    std::string source = "ax";
    std::optional<float> confidence;
};

using ElementRecords = std::map<std::int64_t, std::shared_ptr<const ElementRecord>>;

} // namespace orvane
