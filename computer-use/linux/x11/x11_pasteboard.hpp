#pragma once
// X11Pasteboard: the general pasteboard as the X CLIPBOARD selection.
//
// One owner thread has its own X connection and a hidden window. Writing takes the selection
// and serves what was written to anyone who asks: TARGETS, TIMESTAMP and every stored target
// (setString stores the text as UTF8_STRING, plainTextType and, when it is Latin-1, STRING).
// The X clipboard holds one item, so writeItems merges the items' representations into it
// (the first of a type wins). A stored value is served only when it fits one property change
// request (maximumServedBytes, several megabytes with BIG-REQUESTS); larger values are
// refused rather than sent incrementally. Reading asks the current owner for its TARGETS and
// then each target's data, each with a bounded wait; meta targets (TARGETS, MULTIPLE,
// TIMESTAMP, SAVE_TARGETS...) and answers that are not 8-bit data or come incrementally
// (INCR) are left out. The change count counts the XFixes selection-change notices, so every
// copy by any program counts; a write answers once its own notice was counted.
//
// Thread rules: every call may come from any thread; the owner thread does all X work and
// each call waits for it at most requestBound. The thread ends with the object.

#include "platform/pasteboard.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace orvane {

class X11Connection;

class X11Pasteboard final : public Pasteboard {
public:
    // One answer of the selection's owner.
    static constexpr auto selectionReplyBound = std::chrono::milliseconds(1000);
    // Reading every target of the current owner.
    static constexpr auto readAllBound = std::chrono::milliseconds(4000);
    // Taking the selection, including the wait for its change notice.
    static constexpr auto ownershipBound = std::chrono::milliseconds(1000);
    // A caller's wait for the owner thread.
    static constexpr auto requestBound = std::chrono::milliseconds(5000);
    // Targets read from one owner at most.
    static constexpr std::size_t maximumTargets = 64;

    // Absent when the display cannot be opened or has no XFixes.
    static std::unique_ptr<X11Pasteboard> create();
    ~X11Pasteboard() override;
    X11Pasteboard(const X11Pasteboard&) = delete;
    X11Pasteboard& operator=(const X11Pasteboard&) = delete;

    std::vector<PasteboardItem> items() override;
    std::int64_t changeCount() override;
    std::int64_t clearContents() override;
    bool setString(const std::string& text) override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

    // The owner thread's side; internal to the implementation.
    class Owner;

private:
    explicit X11Pasteboard(std::unique_ptr<Owner> owner);

    std::unique_ptr<Owner> owner_;
    std::thread thread_;
};

} // namespace orvane
