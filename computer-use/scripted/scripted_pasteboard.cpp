#include "scripted_pasteboard.hpp"

namespace orvane {

std::vector<PasteboardItem> ScriptedPasteboard::items()
{
    std::lock_guard guard(lock_);
    return items_;
}

std::int64_t ScriptedPasteboard::changeCount()
{
    std::lock_guard guard(lock_);
    return changeCount_;
}

std::int64_t ScriptedPasteboard::clearContents()
{
    std::lock_guard guard(lock_);
    items_.clear();
    return ++changeCount_;
}

bool ScriptedPasteboard::setString(const std::string& text)
{
    std::lock_guard guard(lock_);
    if (failWrites_)
        return false;
    items_.push_back(PasteboardItem{{{plainTextType, text}}});
    ++changeCount_;
    return true;
}

bool ScriptedPasteboard::writeItems(const std::vector<PasteboardItem>& items)
{
    std::lock_guard guard(lock_);
    if (failWrites_)
        return false;
    items_.insert(items_.end(), items.begin(), items.end());
    ++changeCount_;
    return true;
}

void ScriptedPasteboard::copyFromElsewhere(std::vector<PasteboardItem> items)
{
    std::lock_guard guard(lock_);
    items_ = std::move(items);
    ++changeCount_;
}

std::optional<std::string> ScriptedPasteboard::string()
{
    std::lock_guard guard(lock_);
    for (const auto& item : items_) {
        for (const auto& [type, data] : item.representations) {
            if (type == plainTextType)
                return data;
        }
    }
    return std::nullopt;
}

void ScriptedPasteboard::failWrites(bool fail)
{
    std::lock_guard guard(lock_);
    failWrites_ = fail;
}

} // namespace orvane
