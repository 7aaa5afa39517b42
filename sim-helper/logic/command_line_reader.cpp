#include "logic/command_line_reader.hpp"

namespace orvane::simhelper {

void CommandLineReader::feed(std::string_view bytes)
{
    pending_.append(bytes);
}

std::optional<CommandLineReader::Item> CommandLineReader::next()
{
    while (true) {
        const std::size_t newline = pending_.find('\n', scanned_);
        if (discarding_) {
            if (newline == std::string::npos) {
                pending_.clear();
                scanned_ = 0;
                return std::nullopt;
            }
            pending_.erase(0, newline + 1);
            scanned_ = 0;
            discarding_ = false;
            continue;
        }
        if (newline == std::string::npos) {
            scanned_ = pending_.size();
            if (pending_.size() <= maxLineBytes_)
                return std::nullopt;
            discarding_ = true;
            pending_.clear();
            scanned_ = 0;
            return Item{Kind::overflow, {}};
        }
        if (newline > maxLineBytes_) {
            pending_.erase(0, newline + 1);
            scanned_ = 0;
            return Item{Kind::overflow, {}};
        }
        Item item{Kind::line, pending_.substr(0, newline)};
        pending_.erase(0, newline + 1);
        scanned_ = 0;
        return item;
    }
}

std::optional<CommandLineReader::Item> CommandLineReader::finish()
{
    if (auto item = next())
        return item;
    if (discarding_ || pending_.empty())
        return std::nullopt;
    Item item{Kind::line, std::move(pending_)};
    pending_.clear();
    scanned_ = 0;
    return item;
}

} // namespace orvane::simhelper
