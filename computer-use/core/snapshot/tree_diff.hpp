#pragma once
// What changed between two tree texts of one window, for answers that show only that: the lines
// removed and added, in tree order, and the element indexes that moved. A line is the same line
// when only its index differs (elements after an inserted dialog keep their text and get new
// indexes); such lines are not repeated, their new indexes are told as runs instead.
//
// The line-by-line comparison is a longest common subsequence over at most the renderer's
// lines, so its table stays a few megabytes.

#include "core/snapshot/snapshot.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::TreeDiff {

// A run of lines that stayed, each index moved by the same amount.
struct Renumbering {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int64_t count = 0;
    bool operator==(const Renumbering&) const = default;
};

struct Difference {
    // "- " before a removed line, "+ " before an added one, the lines as the trees show them
    // (with their indentation and, for added lines, their new indexes).
    std::vector<std::string> lines;
    std::size_t added = 0;
    std::size_t removed = 0;
    std::size_t unchanged = 0;
    std::vector<Renumbering> renumbered;

    // The lines, then one line per renumbered run ("= 12-40 are now 15-43").
    std::string text() const;
};

Difference between(std::string_view before, std::string_view after);

// Replaces the "treeText" of an observation's answer ("snapshot", "elements") with "treeDiff"
// against `base`, unless the difference would not be smaller than the tree, and keeps in
// "elements" the records of the lines added (the others are those the client had; the snapshot
// keeps them all). Without a base, keeps the tree and says why (`missingBase`).
void applyToAnswer(nlohmann::json& answer, const Snapshot& current, const Snapshot* base, const std::string& missingBase);

} // namespace orvane::TreeDiff
