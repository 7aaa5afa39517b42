#include "blocking_async.hpp"

namespace orvane::BlockingAsync {

ProviderError timeoutError()
{
    return ProviderError::coded("action_timeout", "screenshot capture timed out");
}

} // namespace orvane::BlockingAsync
