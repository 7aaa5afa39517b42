#pragma once
// Which mouse button an action presses.

namespace orvane {

enum class MouseButtonSelection { left, right, middle };

} // namespace orvane
