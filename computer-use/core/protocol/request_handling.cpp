#include "core/protocol/request_handling.hpp"

#include "core/protocol/constant_time_equals.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/protocol/response_envelope.hpp"

namespace orvane {

HandledRequest handleRequest(const RequestContext& context, const Request& request)
{
    if (context.expectedToken) {
        if (!constantTimeEquals(request.token, *context.expectedToken))
            return {ResponseEnvelope::failure(request.id, ProviderError::coded("permission_denied", "invalid computer-use agent token"))};
        if (!context.authorizedPeer)
            return {ResponseEnvelope::failure(request.id,
                ProviderError::coded("permission_denied", "computer-use agent peer is not authorized"))};
    }
    if (request.method == "terminate")
        return {ResponseEnvelope::success(request.id, {{"ok", true}}), true};
    static const JSONParams noParams;
    try {
        std::unique_lock lock(context.providerLock, std::defer_lock);
        if (!context.provider.runsWithoutLock(request.method))
            lock.lock();
        return {ResponseEnvelope::success(request.id, context.provider.handle(request.method, request.params ? *request.params : noParams))};
    } catch (const ProviderError& error) {
        return {ResponseEnvelope::failure(request.id, error)};
    } catch (const std::exception& error) {
        return {ResponseEnvelope::failure(request.id, ProviderError::coded("accessibility_error", error.what()))};
    } catch (...) {
        return {ResponseEnvelope::failure(request.id, ProviderError::coded("accessibility_error", "unknown error"))};
    }
}

nlohmann::json malformedRequestAnswer(const MalformedRequest& malformed)
{
    return ResponseEnvelope::failure(malformed.echoedId,
        ProviderError::coded("invalid_request", "invalid JSON request: " + malformed.detail));
}

} // namespace orvane
