#include "core/snapshot/element_query.hpp"

#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/snapshot/tree_line.hpp"
#include "core/support/unicode_case.hpp"

namespace orvane {

namespace {

bool textMatches(const std::string& wanted, std::string_view text, bool exact)
{
    if (exact)
        return UnicodeCase::equalsIgnoringCase(wanted, text);
    return UnicodeCase::lowercased(text).find(UnicodeCase::lowercased(wanted)) != std::string::npos;
}

// The text of a line after its index and the space that follows it.
std::string_view withoutIndex(std::string_view line)
{
    const auto space = line.find(' ');
    return space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
}

} // namespace

ElementQuery ElementQuery::fromParams(const JSONParams& params)
{
    ElementQuery query;
    query.role = optionalString(params, "role");
    query.name = optionalString(params, "name");
    query.value = optionalString(params, "value");
    query.text = optionalString(params, "text");
    if (!query.role && !query.name && !query.value && !query.text)
        throw ProviderError::coded("invalid_argument", "the query needs at least one of role, name, value or text");
    const auto match = optionalString(params, "match").value_or("substring");
    if (match != "substring" && match != "exact")
        throw ProviderError::coded("invalid_argument", "match must be 'substring' or 'exact'");
    query.exact = match == "exact";
    return query;
}

bool ElementQuery::matches(const ElementRecord& record, std::string_view line) const
{
    if (role && !textMatches(*role, record.role, exact))
        return false;
    if (name && !textMatches(*name, record.name, exact))
        return false;
    if (value && (!record.value || !textMatches(*value, *record.value, exact)))
        return false;
    if (text && !textMatches(*text, withoutIndex(line), exact))
        return false;
    return true;
}

namespace ElementQueries {

std::map<std::int64_t, std::string> elementLines(std::string_view treeText)
{
    std::map<std::int64_t, std::string> lines;
    while (!treeText.empty()) {
        const auto end = treeText.find('\n');
        std::string_view line = treeText.substr(0, end);
        treeText = end == std::string_view::npos ? std::string_view() : treeText.substr(end + 1);
        const auto parts = TreeLine::parse(line);
        if (parts.index)
            lines.emplace(*parts.index, std::string(line.substr(parts.depth)));
    }
    return lines;
}

std::vector<ElementMatch> matching(const Snapshot& snapshot, const ElementQuery& query)
{
    const auto lines = elementLines(snapshot.treeText);
    std::vector<ElementMatch> matches;
    for (const auto& [index, record] : snapshot.elements) {
        const auto line = lines.find(index);
        const std::string text = line == lines.end() ? std::string() : line->second;
        if (query.matches(*record, text))
            matches.push_back({record, text});
    }
    return matches;
}

} // namespace ElementQueries

} // namespace orvane
