#pragma once
// An application registered with the accessibility bus, as the workspace lists it. A value.

#include <cstdint>
#include <string>

namespace orvane {

struct AccessibilityApplication {
    std::int32_t pid = 0;
    std::string name;
};

} // namespace orvane
