#pragma once
// A pasteboard for tests: items in memory, a change count that grows with every change, and a
// way for a test to play another program that copies something. Thread-safe.

#include "platform/pasteboard.hpp"

#include <mutex>
#include <optional>

namespace orvane {

class ScriptedPasteboard final : public Pasteboard {
public:
    std::vector<PasteboardItem> items() override;
    std::int64_t changeCount() override;
    std::int64_t clearContents() override;
    bool setString(const std::string& text) override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

    // Another program takes the pasteboard and puts these items on it.
    void copyFromElsewhere(std::vector<PasteboardItem> items);
    // The plain text of the first item that has one.
    std::optional<std::string> string();
    void failWrites(bool fail);

private:
    std::mutex lock_;
    std::vector<PasteboardItem> items_;
    std::int64_t changeCount_ = 0;
    bool failWrites_ = false;
};

} // namespace orvane
