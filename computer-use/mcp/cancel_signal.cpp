#include "cancel_signal.hpp"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace orvane::mcp {

CancelSignal::CancelSignal() : descriptor_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelSignal::~CancelSignal()
{
    if (descriptor_ >= 0)
        close(descriptor_);
}

void CancelSignal::fire()
{
    if (fired_.exchange(true))
        return;
    if (descriptor_ >= 0) {
        const std::uint64_t one = 1;
        (void)!write(descriptor_, &one, sizeof one);
    }
}

} // namespace orvane::mcp
