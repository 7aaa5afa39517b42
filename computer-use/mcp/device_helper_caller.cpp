#include "device_helper_caller.hpp"

#include <filesystem>

namespace orvane::mcp {

namespace {

constexpr const char* helperProgram = "orvane_sim_helper";

DeviceHelperProcess::Wait waitFor(const CallControl& control)
{
    DeviceHelperProcess::Wait wait;
    wait.answerBound = DeviceHelperCaller::answerBoundMilliseconds;
    wait.wakeDescriptor = control.cancel ? control.cancel->descriptor() : -1;
    wait.tickInterval = DeviceHelperCaller::progressIntervalMilliseconds;
    wait.onTick = control.progress;
    return wait;
}

} // namespace

std::string DeviceHelperCaller::defaultHelperPath()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto beside = error ? std::filesystem::path(helperProgram) : self.parent_path() / helperProgram;
#ifdef ORVANE_SIM_HELPER_BUILD_PATH
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(ORVANE_SIM_HELPER_BUILD_PATH, error))
        return ORVANE_SIM_HELPER_BUILD_PATH;
#endif
    return beside.string();
}

DeviceHelperCaller::DeviceHelperCaller(std::string helperPath)
    : helperPath_(helperPath.empty() ? defaultHelperPath() : std::move(helperPath))
{
}

DeviceHelperCaller::~DeviceHelperCaller()
{
    endHelper();
}

void DeviceHelperCaller::endHelper()
{
    std::lock_guard lock(turn_);
    helper_.reset();
}

pid_t DeviceHelperCaller::helperPid()
{
    std::lock_guard lock(turn_);
    return helper_ && helper_->running() ? helper_->pid() : -1;
}

bool DeviceHelperCaller::ensureHelper(CallAnswer& answer, const ProviderRequest& request)
{
    if (helper_ && !helper_->running()) {
        endedBecause_ = "the device helper had ended (" + helper_->exitDescription() + ")";
        helper_.reset();
    }
    if (helper_)
        return true;
    std::string failure;
    helper_ = DeviceHelperProcess::start(helperPath_, failure);
    if (!helper_) {
        answer.failure = "device_helper_unavailable: the device helper could not be started: " + failure;
        return false;
    }
    if (hadHelper_) {
        std::string notice
            = (endedBecause_.empty() ? std::string("the device helper had ended") : endedBecause_) + " and was started again for this call";
        if (attachedUdid_ && request.method != "attach") {
            CallControl quiet;
            const auto attached = helper_->exchange("attach", {{"udid", *attachedUdid_}}, waitFor(quiet));
            if (attached.end == DeviceHelperProcess::End::Answered && attached.answer.value("ok", false))
                notice += "; device " + *attachedUdid_ + " was attached again";
            else
                notice += "; device " + *attachedUdid_ + " could not be attached again, call device_attach";
        }
        answer.notice = notice + ".";
    }
    hadHelper_ = true;
    endedBecause_.clear();
    return true;
}

CallAnswer DeviceHelperCaller::call(const ProviderRequest& request, const CallControl& control)
{
    CallAnswer answer;
    std::unique_lock lock(turn_, std::defer_lock);
    if (!takeTurn(lock, control)) {
        answer.cancelled = true;
        return answer;
    }
    if (!ensureHelper(answer, request))
        return answer;
    auto exchange = helper_->exchange(request.method, request.params, waitFor(control));
    switch (exchange.end) {
    case DeviceHelperProcess::End::Answered:
        if (request.method == "attach" && exchange.answer.value("ok", false) && exchange.answer["udid"].is_string())
            attachedUdid_ = exchange.answer["udid"].get<std::string>();
        answer.envelope = std::move(exchange.answer);
        return answer;
    case DeviceHelperProcess::End::Cancelled:
        answer.cancelled = true;
        return answer;
    case DeviceHelperProcess::End::TimedOut:
        // A helper that leaves a command unanswered this long is stuck: the next call starts a new one.
        endedBecause_ = "the device helper stopped answering (" + exchange.failure + ")";
        helper_.reset();
        answer.failure = "device_helper_unavailable: " + endedBecause_ + "; it was ended and the next call starts it again.";
        return answer;
    case DeviceHelperProcess::End::Broken:
        break;
    }
    const bool ended = helper_->waitForExit(brokenExitMilliseconds);
    endedBecause_ = ended ? "the device helper had ended (" + helper_->exitDescription() + ")"
                          : "the device helper stopped answering (" + exchange.failure + ")";
    helper_.reset();
    answer.failure = "device_helper_unavailable: " + endedBecause_ + " during this call; the next call starts it again.";
    return answer;
}

} // namespace orvane::mcp
