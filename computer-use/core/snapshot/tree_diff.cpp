#include "core/snapshot/tree_diff.hpp"

#include "core/snapshot/tree_line.hpp"

#include <algorithm>
#include <set>
#include <cstdint>

namespace orvane::TreeDiff {

namespace {

struct Line {
    std::string_view text;
    // The line without its element index: what stays when only the index moved.
    std::string key;
    std::optional<std::int64_t> index;
};

std::vector<Line> linesOf(std::string_view tree)
{
    std::vector<Line> lines;
    while (true) {
        const auto end = tree.find('\n');
        const std::string_view text = tree.substr(0, end);
        Line line{text, std::string(text), std::nullopt};
        const auto parts = TreeLine::parse(text);
        if (parts.index) {
            line.index = parts.index;
            line.key = std::string(text.substr(0, parts.depth)) + std::string(text.substr(parts.afterIndex));
        }
        lines.push_back(std::move(line));
        if (end == std::string_view::npos)
            break;
        tree.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace

std::string Difference::text() const
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    for (const auto& run : renumbered) {
        if (run.count == 1)
            text += "= " + std::to_string(run.from) + " is now " + std::to_string(run.to) + "\n";
        else
            text += "= " + std::to_string(run.from) + "-" + std::to_string(run.from + run.count - 1) + " are now " + std::to_string(run.to)
                + "-" + std::to_string(run.to + run.count - 1) + "\n";
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

Difference between(std::string_view before, std::string_view after)
{
    const auto old = linesOf(before);
    const auto now = linesOf(after);
    const std::size_t rows = old.size() + 1;
    const std::size_t columns = now.size() + 1;
    // common[i][j]: the longest common subsequence of old[i..] and now[j..].
    std::vector<std::uint32_t> common(rows * columns, 0);
    for (std::size_t i = old.size(); i-- > 0;) {
        for (std::size_t j = now.size(); j-- > 0;) {
            common[i * columns + j] = old[i].key == now[j].key ? common[(i + 1) * columns + j + 1] + 1
                                                               : std::max(common[(i + 1) * columns + j], common[i * columns + j + 1]);
        }
    }
    Difference difference;
    auto renumber = [&](std::int64_t from, std::int64_t to) {
        if (from == to)
            return;
        auto& runs = difference.renumbered;
        if (!runs.empty() && runs.back().from + runs.back().count == from && runs.back().to + runs.back().count == to)
            ++runs.back().count;
        else
            runs.push_back({from, to, 1});
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < old.size() || j < now.size()) {
        if (i < old.size() && j < now.size() && old[i].key == now[j].key) {
            ++difference.unchanged;
            if (old[i].index && now[j].index)
                renumber(*old[i].index, *now[j].index);
            ++i;
            ++j;
        } else if (i < old.size() && (j == now.size() || common[(i + 1) * columns + j] >= common[i * columns + j + 1])) {
            difference.lines.push_back("- " + std::string(old[i++].text));
            ++difference.removed;
        } else {
            difference.lines.push_back("+ " + std::string(now[j++].text));
            ++difference.added;
        }
    }
    return difference;
}

void applyToAnswer(nlohmann::json& answer, const Snapshot& current, const Snapshot* base, const std::string& missingBase)
{
    auto& snapshotAnswer = answer["snapshot"];
    if (!base) {
        snapshotAnswer["treeDiff"] = {{"full", true}, {"reason", missingBase}};
        return;
    }
    const auto difference = between(base->treeText, current.treeText);
    const auto text = difference.text();
    nlohmann::json renumbered = nlohmann::json::array();
    for (const auto& run : difference.renumbered)
        renumbered.push_back({{"from", run.from}, {"to", run.to}, {"count", run.count}});
    if (text.size() >= current.treeText.size()) {
        snapshotAnswer["treeDiff"] = {{"since", base->id}, {"full", true}, {"reason", "the difference is not smaller than the tree"}};
        return;
    }
    snapshotAnswer.erase("treeText");
    std::set<std::int64_t> addedIndexes;
    for (const auto& line : difference.lines) {
        if (line.starts_with("+ ")) {
            if (const auto index = TreeLine::parse(std::string_view(line).substr(2)).index)
                addedIndexes.insert(*index);
        }
    }
    if (answer.contains("elements") && answer["elements"].is_array()) {
        nlohmann::json added = nlohmann::json::array();
        for (const auto& element : answer["elements"]) {
            if (addedIndexes.contains(element.value("index", std::int64_t{-1})))
                added.push_back(element);
        }
        answer["elements"] = std::move(added);
    }
    snapshotAnswer["treeDiff"] = {
        {"since", base->id},
        {"full", false},
        {"text", text},
        {"added", difference.added},
        {"removed", difference.removed},
        {"unchanged", difference.unchanged},
        {"renumbered", renumbered},
    };
}

} // namespace orvane::TreeDiff
