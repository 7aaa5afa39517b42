#pragma once
// CommandTokenizer splits one shell line into words the way a POSIX shell quotes them:
// blanks separate words; 'single quotes' keep everything literally; "double quotes" keep
// everything except that a backslash escapes " and \; outside quotes a backslash makes the
// next character literal. Quotes join with neighbouring text ("a"'b'c is one word abc), and
// an empty pair of quotes is an empty word. A line whose first word starts with # is a
// comment. Nothing is expanded: no variables, globs or command substitution.

#include <optional>
#include <string>
#include <vector>

namespace orvane::client::CommandTokenizer {

struct Result {
    std::vector<std::string> words;
    // Set when the line cannot be split (an open quote, a backslash at the end).
    std::optional<std::string> error;
};

Result split(const std::string& line);

} // namespace orvane::client::CommandTokenizer
