// Fuzzes the parameter readers and validators with whatever a request's "params" can hold:
// every reader either returns or throws ProviderError, never anything else. The input is the
// "params" object of a request line, decoded the way the socket decodes it.

#include "core/actions/action_argument_validation.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/protocol/request.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

template <typename Read> void guarded(Read read)
{
    try {
        read();
    } catch (const orvane::ProviderError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane;
    const std::string line = R"({"id":1,"method":"fuzz","params":)" + std::string(reinterpret_cast<const char*>(data), size) + "}";
    const auto decoded = decodeRequestLine(line);
    const auto* request = std::get_if<Request>(&decoded);
    if (!request || !request->params)
        return 0;
    const JSONParams& params = *request->params;
    for (const auto& entry : params) {
        const std::string& key = entry.first;
        guarded([&] { requiredString(params, key); });
        guarded([&] { requiredStringAllowingEmpty(params, key); });
        guarded([&] { requiredNumber(params, key); });
        guarded([&] { requiredInteger(params, key); });
        guarded([&] { optionalInteger(params, key); });
        guarded([&] { deliveryModeParameter(params); });
        const auto number = optionalNumber(params, key);
        const auto text = optionalString(params, key);
        guarded([&] { validatedOrThrow(ActionArgumentValidation::positiveInteger(number, 1, key)); });
        guarded([&] { validatedOrThrow(ActionArgumentValidation::positiveNumber(number, 1.0, key)); });
        guarded([&] { validatedOrThrow(ActionArgumentValidation::mouseButton(text)); });
        guarded([&] { validatedOrThrow(ActionArgumentValidation::deliveryMode(text)); });
        if (text)
            guarded([&] { validatedOrThrow(ActionArgumentValidation::scrollDirection(*text)); });
        (void)entry.second.toJson();
    }
    return 0;
}
