#pragma once
// The bytes of unfinished and unhandled request lines that all connections of the process may
// hold at once. Each line is bounded on its own; without a bound for the process, a few dozen
// connections each sending an unfinished line near the line limit hold gigabytes.
//
// Thread rules: every method may be called from any thread.

#include <cstddef>
#include <mutex>

namespace orvane {

class RequestByteBudget {
public:
    explicit RequestByteBudget(std::size_t limitBytes) : limitBytes_(limitBytes) {}

    // Takes `bytes` from the budget; false, taking nothing, when that would exceed the limit.
    bool tryTake(std::size_t bytes);
    void giveBack(std::size_t bytes);
    std::size_t heldBytes() const;

private:
    const std::size_t limitBytes_;
    mutable std::mutex lock_;
    std::size_t heldBytes_ = 0;
};

} // namespace orvane
