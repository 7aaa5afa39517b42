#pragma once
// The general pasteboard (the clipboard): items of typed data, and a change count that
// grows with every change anyone makes. Calls never throw; implementations are safe to call
// from any thread.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

struct PasteboardItem {
    // (type name, data) pairs in the order the owner offered them.
    std::vector<std::pair<std::string, std::string>> representations;
    bool operator==(const PasteboardItem&) const = default;
};

class Pasteboard {
public:
    // The type name plain text is offered under.
    static constexpr const char* plainTextType = "text/plain;charset=utf-8";

    virtual ~Pasteboard() = default;

    // Every item with every type that has data.
    virtual std::vector<PasteboardItem> items() = 0;
    virtual std::int64_t changeCount() = 0;
    // Empties the pasteboard and takes its ownership; answers the new change count.
    virtual std::int64_t clearContents() = 0;
    // Puts the text as plain text (after clearContents); answers whether that worked.
    virtual bool setString(const std::string& text) = 0;
    // Puts the items (after clearContents); answers whether that worked.
    virtual bool writeItems(const std::vector<PasteboardItem>& items) = 0;
};

} // namespace orvane
