#pragma once
// Which elements of a snapshot a client asks for by what it knows of them: the role, name or
// value of the record, or any text of its line in the tree (role, name, value, description and
// states as shown). Every given part must match; comparisons ignore case, and match a part of
// the text unless the query asks for the whole.

#include "core/snapshot/element_record.hpp"
#include "core/protocol/json_value.hpp"
#include "core/snapshot/snapshot.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct ElementQuery {
    std::optional<std::string> role;
    std::optional<std::string> name;
    std::optional<std::string> value;
    std::optional<std::string> text;
    // The whole text must be equal, not a part of it.
    bool exact = false;

    // "role", "name", "value", "text" and "match" ("substring", the default, or "exact"); throws
    // "invalid_argument" when none of the four is given or "match" is another word.
    static ElementQuery fromParams(const JSONParams& params);

    bool matches(const ElementRecord& record, std::string_view line) const;
};

struct ElementMatch {
    std::shared_ptr<const ElementRecord> record;
    // The element's line in the tree text, without indentation.
    std::string line;
};

namespace ElementQueries {

// The lines of a tree text that show an element, by the element's index.
std::map<std::int64_t, std::string> elementLines(std::string_view treeText);
// The snapshot's elements that match, in index order.
std::vector<ElementMatch> matching(const Snapshot& snapshot, const ElementQuery& query);

} // namespace ElementQueries

} // namespace orvane
