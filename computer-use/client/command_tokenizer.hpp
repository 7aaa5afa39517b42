#pragma once
// CommandTokenizer splits one shell line into words the way a POSIX shell quotes them:
// blanks separate words; 'single quotes' keep everything literally; "double quotes" keep
// everything except that a backslash escapes " and \; outside quotes a backslash makes the
// next character literal. Quotes join with neighbouring text ("a"'b'c is one word abc), and
// an empty pair of quotes is an empty word. A line whose first word starts with # is a
// comment. Nothing is expanded: no variables, globs or command substitution.
//
// Not GLib's g_shell_parse_argv: it takes a # that starts any word for a comment (so
// `type-text --text #1` would lose its value), lets a backslash inside double quotes escape $
// and ` too ("\$HOME" would lose its backslash), and reports its errors as GLib's own localised
// sentences, one code for an open quote and a backslash at the end alike. Lines would no longer
// split the same, nor fail with the same message.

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
