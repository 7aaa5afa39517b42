#pragma once
// ProviderError is the one error type request handlers throw. Its code is a stable
// snake_case identifier and its message a sentence that tells the caller what to do.

#include <exception>
#include <map>
#include <string>

namespace orvane {

class ProviderError : public std::exception {
public:
    using Details = std::map<std::string, std::string>;

    static ProviderError coded(std::string code, std::string message) { return ProviderError(std::move(code), std::move(message), {}); }
    static ProviderError detailed(std::string code, std::string message, Details details)
    {
        return ProviderError(std::move(code), std::move(message), std::move(details));
    }

    const std::string& code() const { return code_; }
    const std::string& message() const { return message_; }
    const Details& details() const { return details_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    ProviderError(std::string code, std::string message, Details details)
        : code_(std::move(code)), message_(std::move(message)), details_(std::move(details))
    {
    }

    std::string code_;
    std::string message_;
    Details details_;
};

} // namespace orvane
