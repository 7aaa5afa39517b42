#include "core/protocol/request_byte_budget.hpp"

namespace orvane {

bool RequestByteBudget::tryTake(std::size_t bytes)
{
    std::lock_guard lock(lock_);
    if (bytes > limitBytes_ - heldBytes_)
        return false;
    heldBytes_ += bytes;
    return true;
}

void RequestByteBudget::giveBack(std::size_t bytes)
{
    std::lock_guard lock(lock_);
    heldBytes_ -= bytes < heldBytes_ ? bytes : heldBytes_;
}

std::size_t RequestByteBudget::heldBytes() const
{
    std::lock_guard lock(lock_);
    return heldBytes_;
}

} // namespace orvane
