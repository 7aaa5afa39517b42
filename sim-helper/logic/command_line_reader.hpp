#pragma once
// Splits standard input into command lines. A pure parser over whatever chunks a read
// returns: feed bytes, then take lines until there is none. A line longer than
// `maxLineBytes` is reported once as an overflow and skipped up to its line feed, so a runaway
// writer cannot grow the helper's memory without bound.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::simhelper {

class CommandLineReader {
public:
    // Commands carry at most a pasteboard text; 16 MiB is far beyond any real one.
    static constexpr std::size_t defaultMaxLineBytes = 16 * 1024 * 1024;

    enum class Kind { line, overflow };
    struct Item {
        Kind kind;
        std::string text; // the line without its line feed
    };

    explicit CommandLineReader(std::size_t maxLineBytes = defaultMaxLineBytes) : maxLineBytes_(maxLineBytes) {}

    void feed(std::string_view bytes);
    // The next complete line or overflow, if any.
    std::optional<Item> next();
    // At end of input: the unterminated rest, if any.
    std::optional<Item> finish();

private:
    std::size_t maxLineBytes_;
    std::string pending_;
    std::size_t scanned_ = 0;
    bool discarding_ = false;
};

} // namespace orvane::simhelper
