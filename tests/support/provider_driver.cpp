#include "provider_driver.hpp"

#include "support/eventually.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::testing {
namespace {

// Sockets of drivers started one after another on one desktop never share a path.
std::atomic<int> nextDriverNumber{1};

constexpr auto socketPollInterval = std::chrono::milliseconds(10);

} // namespace

const std::string& builtProviderPath()
{
    static const std::string path = ORVANE_PROVIDER_PATH;
    return path;
}

const std::string& builtClientPath()
{
    static const std::string path = ORVANE_CLIENT_PATH;
    return path;
}

CommandResult runClient(const HeadlessDesktop& desktop, const std::vector<std::string>& arguments, std::chrono::milliseconds bound,
    const std::string& input)
{
    std::vector<std::string> argv = {builtClientPath(), "--provider", builtProviderPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runCommand(argv, desktop.environment(), bound, input);
}

std::unique_ptr<ProviderDriver> ProviderDriver::start(const HeadlessDesktop& desktop, std::string& error, const ProviderDriverOptions& options)
{
    std::unique_ptr<ProviderDriver> driver(new ProviderDriver);
    const std::string name = "provider-" + std::to_string(nextDriverNumber++);
    driver->socketPath_ = desktop.folder() + "/" + name + ".sock";
    driver->token_ = name + "-token";
    const std::string tokenPath = desktop.folder() + "/" + name + ".token";
    std::ofstream(tokenPath) << driver->token_ << "\n";
    chmod(tokenPath.c_str(), 0600);

    ChildOptions childOptions;
    childOptions.environment = desktop.environment();
    childOptions.pipeError = options.pipeError;
    if (!options.pipeError)
        childOptions.outputFile = options.logFile.empty() ? desktop.folder() + "/" + name + ".log" : options.logFile;
    driver->process_
        = ChildProcess::spawn({builtProviderPath(), "--agent", driver->socketPath_, "--token-file", tokenPath}, childOptions, error);
    if (!driver->process_) {
        error = "cannot start the provider: " + error;
        return nullptr;
    }
    if (!eventually(
            E2EBounds::providerStartBound, [&] { return std::filesystem::is_socket(driver->socketPath_); }, socketPollInterval)) {
        error = "the provider's socket " + driver->socketPath_ + " never showed";
        return nullptr;
    }
    driver->owner_ = driver->connect();
    if (!driver->owner_) {
        error = "the provider at " + driver->socketPath_ + " did not answer its handshake";
        return nullptr;
    }
    return driver;
}

ProviderDriver::~ProviderDriver()
{
    hangUp();
    if (process_ && !waitForExit(E2EBounds::processEndBound))
        process_->terminate();
}

std::string ProviderDriver::requestLine(const std::string& method, const nlohmann::json& params)
{
    return nlohmann::json{{"id", ++lastId_}, {"method", method}, {"params", params}, {"token", token_}}.dump() + "\n";
}

bool ProviderDriver::send(const std::string& method, const nlohmann::json& params)
{
    return owner_ && owner_->send(requestLine(method, params));
}

nlohmann::json ProviderDriver::nextEnvelope(std::chrono::milliseconds bound)
{
    const auto line = owner_ ? owner_->readLine(bound) : std::nullopt;
    if (!line)
        return nullptr;
    auto parsed = nlohmann::json::parse(*line, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json(nullptr) : parsed;
}

nlohmann::json ProviderDriver::envelope(const std::string& method, const nlohmann::json& params, std::chrono::milliseconds bound)
{
    if (!send(method, params))
        return nullptr;
    return nextEnvelope(bound);
}

ProviderAnswer ProviderDriver::call(const std::string& method, const nlohmann::json& params)
{
    const auto answer = envelope(method, params);
    if (!answer.is_object())
        return {nullptr, "session: no answer to " + method + " within " + std::to_string(E2EBounds::providerAnswerBound.count()) + " ms"};
    if (!answer.value("ok", false)) {
        const auto& error = answer.value("error", nlohmann::json::object());
        return {nullptr, error.value("code", "") + ": " + error.value("message", "")};
    }
    return {answer.value("result", nlohmann::json(nullptr)), ""};
}

std::unique_ptr<LineSocketClient> ProviderDriver::connect()
{
    auto connection = std::make_unique<LineSocketClient>(socketPath_);
    if (!connection->connected() || !connection->send(requestLine("handshake")))
        return nullptr;
    const auto line = connection->readLine(E2EBounds::providerStartBound);
    const auto answer = line ? nlohmann::json::parse(*line, nullptr, false) : nlohmann::json();
    if (!answer.is_object() || answer.value("ok", false) != true)
        return nullptr;
    return connection;
}

void ProviderDriver::hangUp()
{
    owner_.reset();
}

std::optional<int> ProviderDriver::waitForExit(std::chrono::milliseconds bound)
{
    return process_->wait(bound);
}

std::string ProviderDriver::errorOutput()
{
    std::string text;
    if (process_->errorDescriptor() < 0)
        return text;
    char chunk[4096];
    for (ssize_t count; (count = read(process_->errorDescriptor(), chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(count));
    return text;
}

} // namespace orvane::testing
