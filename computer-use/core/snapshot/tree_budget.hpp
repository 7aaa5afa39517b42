#pragma once
// A tree text cut to a budget of characters, for agents that pay for every one: the header and
// the sentence about the focus stay, then the focused element with its surroundings, then the
// elements one can act on (each with the ancestors that place it), then the rest in tree order.
// What is left out is never dropped silently: each run of left-out lines becomes one line that
// counts them, names their indexes and the element whose subtree ("treeRoot") shows them.
//
// A subtree: the tree text with only one element's line and the lines below it.

#include "core/protocol/json_value.hpp"
#include "core/snapshot/snapshot.hpp"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvane::TreeBudget {

inline constexpr std::size_t minimumChars = 500;
inline constexpr std::size_t maximumChars = 10000000;
// 2^53: every index up to it is exact as a JSON number.
inline constexpr std::int64_t maximumRootIndex = 9007199254740992;
// Siblings on each side of the focused element, and its children, kept with it.
inline constexpr std::size_t focusSiblings = 3;
inline constexpr std::size_t focusChildren = 10;

struct OmittedRun {
    std::size_t lines = 0;
    std::optional<std::int64_t> firstIndex;
    std::optional<std::int64_t> lastIndex;
    // The element whose subtree holds the run.
    std::optional<std::int64_t> root;
};

struct Cut {
    std::string text;
    std::size_t shownLines = 0;
    std::vector<OmittedRun> omitted;
};

// `treeText` cut to at most `maxChars` characters where the mandatory lines allow it.
Cut cut(const Snapshot& snapshot, const std::string& treeText, std::size_t maxChars);

// The tree text with only the subtree of the element at `root`; absent when no line shows it.
std::optional<std::string> subtreeText(const std::string& treeText, std::int64_t root);

// Applies a root and a budget to an observation's answer whose "snapshot" holds its "treeText":
// the tree text cut, "treeBudget" telling what was left out, and "elements" keeping the records
// of the lines shown (the snapshot keeps them all, for actions). Throws "element_not_found" for a
// root the tree does not show.
void applyToAnswer(nlohmann::json& answer, const Snapshot& snapshot, std::optional<std::int64_t> root, std::optional<std::size_t> maxChars);

// What a request asks: "treeRoot" (an element index) and "maxTreeChars" (minimumChars to
// maximumChars); throws "invalid_argument" for values out of range.
struct Request {
    std::optional<std::int64_t> root;
    std::optional<std::size_t> maxChars;
    bool any() const { return root || maxChars; }
};
Request requestOf(const JSONParams& params);

} // namespace orvane::TreeBudget
