#pragma once
// DeviceHelperProcess is one running device helper (orvane_sim_helper) with its standard input
// and output on pipes: it sends a command as one JSON line and reads JSON lines until the
// answer that carries the command's id, skipping stream events and answers to earlier commands
// that were given up. Every wait is bounded and ends early on a wake descriptor (a cancelled
// call). The object owns the process: destroying it closes the helper's input (the helper ends
// at end of input) and, when it has not ended within helperExitMilliseconds, kills it.
//
// Not thread-safe: one caller at a time (DeviceHelperCaller serialises its calls).

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/types.h>

namespace orvane::mcp {

class DeviceHelperProcess {
public:
    // How long a helper whose input was closed is given to end before it is killed.
    static constexpr auto helperExitMilliseconds = std::chrono::milliseconds(2000);
    // The longest answer line read (a screenshot of a large screen in Base64 stays far below).
    static constexpr std::size_t maximumLineBytes = 256u * 1024u * 1024u;

    enum class End {
        Answered,
        Cancelled, // the wake descriptor became readable
        TimedOut,  // no answer within the bound
        Broken,    // the helper closed its output or its input
    };

    struct Wait {
        std::chrono::milliseconds answerBound{60000};
        int wakeDescriptor = -1;
        std::chrono::milliseconds tickInterval{1000};
        std::function<void(std::chrono::milliseconds waited)> onTick;
    };

    struct Exchange {
        End end = End::Broken;
        nlohmann::json answer; // when Answered
        std::string failure;   // otherwise, what happened
    };

    // Starts the helper program at `path` (no arguments, this process's environment).
    [[nodiscard]] static std::unique_ptr<DeviceHelperProcess> start(const std::string& path, std::string& failure);
    ~DeviceHelperProcess();
    DeviceHelperProcess(const DeviceHelperProcess&) = delete;
    DeviceHelperProcess& operator=(const DeviceHelperProcess&) = delete;

    // Sends {"cmd": command, "id": n, ...parameters} and waits for the answer with that id.
    [[nodiscard]] Exchange exchange(const std::string& command, const nlohmann::json& parameters, const Wait& wait);

    bool running();
    // How the helper ended ("exit status 0", "signal 9"), once it has.
    std::string exitDescription() const;
    // Waits up to `bound` for the helper to end by itself.
    bool waitForExit(std::chrono::milliseconds bound);
    pid_t pid() const { return pid_; }

private:
    DeviceHelperProcess() = default;

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::optional<int> status_;
    std::string buffer_;
    std::int64_t nextId_ = 1;
};

} // namespace orvane::mcp
