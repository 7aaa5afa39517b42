#pragma once
// One line of a tree text as the renderer writes it: tabs for its depth, then, on a line that
// shows an element, the element's index and a space.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::TreeLine {

struct Parts {
    std::size_t depth = 0;
    std::optional<std::int64_t> index;
    // Where the index begins and where the text after it (its space included) begins.
    std::size_t indexStart = 0;
    std::size_t afterIndex = 0;
};

Parts parse(std::string_view line);

} // namespace orvane::TreeLine
