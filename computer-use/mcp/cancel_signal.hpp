#pragma once
// CancelSignal is the cancellation of one tool call: an eventfd that becomes readable once
// `fire` is called, so a wait in poll() ends at once. Thread-safe: one thread fires, another
// waits. The signal owns its descriptor.

#include <atomic>

namespace orvane::mcp {

class CancelSignal {
public:
    CancelSignal();
    ~CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    void fire();
    bool fired() const { return fired_.load(); }
    // Readable once fired; -1 when no eventfd could be made (then only `fired` tells).
    int descriptor() const { return descriptor_; }

private:
    int descriptor_ = -1;
    std::atomic<bool> fired_{false};
};

} // namespace orvane::mcp
