#include "core/snapshot/tree_budget.hpp"

#include "core/snapshot/element_query.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/snapshot/tree_line.hpp"

#include <algorithm>
#include <set>

namespace orvane::TreeBudget {

namespace {

struct Line {
    std::string text;
    std::size_t depth = 0;
    std::optional<std::int64_t> index;
    // The nearest line above with less depth, within the body.
    std::optional<std::size_t> parent;
};

// A tree text's header (up to its first empty line), body and footer (from its last empty line).
struct Parsed {
    std::vector<std::string> header;
    std::vector<Line> body;
    std::vector<std::string> footer;
};

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

Parsed parse(const std::string& treeText)
{
    const auto lines = splitLines(treeText);
    Parsed parsed;
    const auto firstEmpty = std::find(lines.begin(), lines.end(), std::string());
    const auto lastEmpty = std::find(lines.rbegin(), lines.rend(), std::string()).base();
    if (firstEmpty == lines.end() || lastEmpty <= firstEmpty + 1) {
        parsed.header = lines;
        return parsed;
    }
    parsed.header.assign(lines.begin(), firstEmpty + 1);
    parsed.footer.assign(lastEmpty - 1, lines.end());
    std::vector<std::size_t> openAtDepth;
    for (auto line = firstEmpty + 1; line != lastEmpty - 1; ++line) {
        const auto parts = TreeLine::parse(*line);
        Line parsedLine{*line, parts.depth, parts.index, std::nullopt};
        for (std::size_t above = parsed.body.size(); above-- > 0;) {
            if (parsed.body[above].depth < parsedLine.depth) {
                parsedLine.parent = above;
                break;
            }
        }
        parsed.body.push_back(std::move(parsedLine));
    }
    return parsed;
}

bool isInteractive(const Snapshot& snapshot, const Line& line)
{
    if (!line.index)
        return false;
    const auto record = snapshot.elements.find(*line.index);
    if (record == snapshot.elements.end())
        return false;
    const auto& traits = record->second->traits;
    return !record->second->actions.empty() || std::find(traits.begin(), traits.end(), "settable") != traits.end();
}

// Body lines in the order they are worth keeping.
std::vector<std::size_t> priorities(const Snapshot& snapshot, const Parsed& parsed)
{
    std::vector<std::size_t> order;
    const auto& body = parsed.body;
    std::optional<std::size_t> focused;
    for (std::size_t position = 0; position < body.size() && snapshot.focusedElementId; ++position) {
        if (body[position].index == snapshot.focusedElementId)
            focused = position;
    }
    if (focused) {
        order.push_back(*focused);
        std::vector<std::size_t> siblings;
        std::size_t children = 0;
        for (std::size_t position = 0; position < body.size(); ++position) {
            if (position != *focused && body[position].parent == body[*focused].parent && body[position].depth == body[*focused].depth)
                siblings.push_back(position);
            if (body[position].parent == focused && children < focusChildren) {
                order.push_back(position);
                ++children;
            }
        }
        const auto after = std::lower_bound(siblings.begin(), siblings.end(), *focused);
        const auto near = static_cast<std::ptrdiff_t>(focusSiblings);
        for (auto sibling = std::max(siblings.begin(), after - std::min(near, after - siblings.begin()));
             sibling != siblings.end() && sibling < after + near; ++sibling)
            order.push_back(*sibling);
    }
    for (std::size_t position = 0; position < body.size(); ++position) {
        if (isInteractive(snapshot, body[position]))
            order.push_back(position);
    }
    for (std::size_t position = 0; position < body.size(); ++position)
        order.push_back(position);
    return order;
}

std::string marker(const Line& first, const OmittedRun& run)
{
    std::string text(first.depth, '\t');
    text += "… " + std::to_string(run.lines) + (run.lines == 1 ? " line" : " lines") + " left out";
    if (run.firstIndex && run.lastIndex)
        text += run.firstIndex == run.lastIndex ? " (" + std::to_string(*run.firstIndex) + ")"
                                                : " (" + std::to_string(*run.firstIndex) + "-" + std::to_string(*run.lastIndex) + ")";
    if (run.root)
        text += "; treeRoot " + std::to_string(*run.root) + " shows them";
    return text;
}

Cut render(const Parsed& parsed, const std::vector<bool>& kept)
{
    Cut cut;
    for (const auto& line : parsed.header)
        cut.text += line + "\n";
    const auto& body = parsed.body;
    for (std::size_t position = 0; position < body.size();) {
        if (kept[position]) {
            cut.text += body[position].text + "\n";
            ++cut.shownLines;
            ++position;
            continue;
        }
        OmittedRun run;
        const Line& first = body[position];
        const auto parent = first.parent;
        run.root = parent && body[*parent].index ? body[*parent].index : first.index;
        // A run stays within the subtree of its first line's parent, which its root shows: a line
        // less deep than the first has left it and starts a run of its own.
        // A run stays within the subtree of its first line's parent, which its root shows: a line
        // less deep than the first has left it and starts a run of its own.
        for (; position < body.size() && !kept[position] && body[position].depth >= first.depth; ++position) {
            ++run.lines;
            if (body[position].index) {
                if (!run.firstIndex)
                    run.firstIndex = body[position].index;
                run.lastIndex = body[position].index;
            }
        }
        cut.text += marker(first, run) + "\n";
        cut.omitted.push_back(run);
    }
    for (const auto& line : parsed.footer)
        cut.text += line + "\n";
    if (!cut.text.empty())
        cut.text.pop_back();
    return cut;
}

} // namespace

Cut cut(const Snapshot& snapshot, const std::string& treeText, std::size_t maxChars)
{
    const auto parsed = parse(treeText);
    std::vector<bool> kept(parsed.body.size(), false);
    if (treeText.size() <= maxChars) {
        std::fill(kept.begin(), kept.end(), true);
        return render(parsed, kept);
    }
    std::size_t mandatory = 0;
    for (const auto& line : parsed.header)
        mandatory += line.size() + 1;
    for (const auto& line : parsed.footer)
        mandatory += line.size() + 1;
    // Room for the lines that count what is left out, which the greedy pass cannot know yet.
    const std::size_t markerReserve = std::min<std::size_t>(maxChars / 5, 400);
    const std::size_t room = maxChars > mandatory + markerReserve ? maxChars - mandatory - markerReserve : 0;
    std::size_t used = 0;
    std::vector<std::size_t> added;
    for (const auto candidate : priorities(snapshot, parsed)) {
        // A line comes with the ancestors that place it.
        std::vector<std::size_t> chain;
        std::size_t cost = 0;
        for (std::optional<std::size_t> line = candidate; line && !kept[*line]; line = parsed.body[*line].parent) {
            chain.push_back(*line);
            cost += parsed.body[*line].text.size() + 1;
        }
        if (chain.empty() || used + cost > room)
            continue;
        used += cost;
        for (auto line = chain.rbegin(); line != chain.rend(); ++line) {
            kept[*line] = true;
            added.push_back(*line);
        }
    }
    auto result = render(parsed, kept);
    // The counting lines may still not fit: give back the last lines taken (ancestors were taken
    // before their descendants, so what stays is still placed).
    while (result.text.size() > maxChars && !added.empty()) {
        kept[added.back()] = false;
        added.pop_back();
        result = render(parsed, kept);
    }
    return result;
}

std::optional<std::string> subtreeText(const std::string& treeText, std::int64_t root)
{
    const auto parsed = parse(treeText);
    const auto& body = parsed.body;
    const auto found = std::find_if(body.begin(), body.end(), [&](const Line& line) { return line.index == root; });
    if (found == body.end())
        return std::nullopt;
    std::string text;
    for (const auto& line : parsed.header)
        text += line + "\n";
    text += found->text + "\n";
    for (auto line = found + 1; line != body.end() && line->depth > found->depth; ++line)
        text += line->text + "\n";
    for (const auto& line : parsed.footer)
        text += line + "\n";
    text.pop_back();
    return text;
}

Request requestOf(const JSONParams& params)
{
    Request request;
    request.root = optionalWholeNumberInRange(params, "treeRoot", 0, maximumRootIndex);
    if (const auto chars = optionalWholeNumberInRange(params, "maxTreeChars", minimumChars, maximumChars))
        request.maxChars = static_cast<std::size_t>(*chars);
    return request;
}

void applyToAnswer(nlohmann::json& answer, const Snapshot& snapshot, std::optional<std::int64_t> root, std::optional<std::size_t> maxChars)
{
    auto& snapshotAnswer = answer["snapshot"];
    std::string text = snapshotAnswer.value("treeText", "");
    if (root) {
        auto subtree = subtreeText(text, *root);
        if (!subtree)
            throw ProviderError::coded("element_not_found", "element " + std::to_string(*root) + " is not in the tree of this window");
        text = std::move(*subtree);
        snapshotAnswer["treeRoot"] = *root;
    }
    Cut shown;
    if (maxChars) {
        shown = cut(snapshot, text, *maxChars);
        nlohmann::json omitted = nlohmann::json::array();
        std::size_t omittedLines = 0;
        for (const auto& run : shown.omitted) {
            omittedLines += run.lines;
            nlohmann::json entry = {{"lines", run.lines}};
            if (run.firstIndex)
                entry["from"] = *run.firstIndex;
            if (run.lastIndex)
                entry["to"] = *run.lastIndex;
            if (run.root)
                entry["treeRoot"] = *run.root;
            omitted.push_back(std::move(entry));
        }
        snapshotAnswer["treeBudget"] = {{"maxChars", *maxChars}, {"full", shown.omitted.empty()}, {"shownLines", shown.shownLines},
            {"omittedLines", omittedLines}, {"omitted", omitted}};
        text = shown.text;
    }
    // The records of the lines shown; the snapshot keeps all of them for actions.
    std::set<std::int64_t> shownIndexes;
    for (const auto& [index, line] : ElementQueries::elementLines(text))
        shownIndexes.insert(index);
    nlohmann::json elements = nlohmann::json::array();
    for (const auto& element : answer["elements"]) {
        if (shownIndexes.contains(element.value("index", std::int64_t{-1})))
            elements.push_back(element);
    }
    answer["elements"] = std::move(elements);
    snapshotAnswer["treeText"] = std::move(text);
}

} // namespace orvane::TreeBudget
