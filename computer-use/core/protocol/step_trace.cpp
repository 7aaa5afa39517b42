#include "core/protocol/step_trace.hpp"

#include <cmath>
#include <cstdio>

namespace orvane {

namespace {

double milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double hundredths(double value)
{
    return std::round(value * 100) / 100;
}

} // namespace

StepTrace::StepTrace(Clock* clock, Writer write) : clock_(clock), write_(std::move(write)) {}

std::chrono::steady_clock::time_point StepTrace::now() const
{
    return clock_ ? clock_->monotonicNow() : std::chrono::steady_clock::now();
}

void StepTrace::begin(std::string_view request, Keeping keeping)
{
    if (keeping == Keeping::linesOnly && !write_)
        return;
    std::lock_guard guard(lock_);
    auto& active = active_[std::this_thread::get_id()];
    if (active.keeping == Keeping::phases && !active.request.empty())
        --keepingPhases_;
    active = Active{};
    active.request = request;
    active.keeping = keeping;
    active.record.request = request;
    active.begun = active.last = now();
    if (keeping == Keeping::phases)
        ++keepingPhases_;
}

void StepTrace::closePhase(Active& active, std::string name, std::chrono::steady_clock::time_point now)
{
    auto& phase = active.current;
    phase.name = std::move(name);
    phase.startMilliseconds = milliseconds(active.last - active.begun);
    phase.durationMilliseconds = milliseconds(now - active.last);
    auto& phases = active.record.phases;
    if (phases.size() >= maxPhasesPerRequest - 1 && phases.back().name != phase.name)
        phase.name = laterStepsName;
    if (!phases.empty() && phases.back().name == phase.name) {
        auto& previous = phases.back();
        previous.durationMilliseconds += phase.durationMilliseconds;
        previous.calls += phase.calls;
        for (const auto& [call, count] : phase.callsByName)
            previous.callsByName[call] += count;
    } else {
        phases.push_back(std::move(phase));
    }
    active.current = Phase{};
    active.last = now;
}

void StepTrace::mark(std::string_view step)
{
    std::string text;
    {
        std::lock_guard guard(lock_);
        const auto found = active_.find(std::this_thread::get_id());
        if (found == active_.end() || found->second.request.empty())
            return;
        auto& active = found->second;
        std::string name;
        for (const auto& stage : active.stages)
            name += stage + " / ";
        name += step;
        const auto at = now();
        if (write_)
            text = line(active.request, milliseconds(at - active.begun), milliseconds(at - active.last), name);
        if (active.keeping == Keeping::phases)
            closePhase(active, std::move(name), at);
        else
            active.last = at;
    }
    if (!text.empty())
        write_(text);
}

std::optional<StepTrace::Record> StepTrace::end(std::string_view lastStep)
{
    std::lock_guard guard(lock_);
    const auto found = active_.find(std::this_thread::get_id());
    if (found == active_.end())
        return std::nullopt;
    auto active = std::move(found->second);
    active_.erase(found);
    if (active.keeping != Keeping::phases || active.request.empty())
        return std::nullopt;
    --keepingPhases_;
    const auto at = now();
    if (!lastStep.empty() || active.current.calls > 0)
        closePhase(active, lastStep.empty() ? std::string("rest") : std::string(lastStep), at);
    active.record.totalMilliseconds = milliseconds(at - active.begun);
    return std::move(active.record);
}

void StepTrace::countCall(std::string_view interfaceName, std::string_view member)
{
    if (keepingPhases_.load(std::memory_order_relaxed) == 0)
        return;
    std::lock_guard guard(lock_);
    const auto found = active_.find(std::this_thread::get_id());
    if (found == active_.end() || found->second.keeping != Keeping::phases)
        return;
    auto& phase = found->second.current;
    ++phase.calls;
    std::string name;
    name.reserve(interfaceName.size() + 1 + member.size());
    name.append(interfaceName).append(".").append(member);
    ++phase.callsByName[name];
}

void StepTrace::pushStage(std::string_view name)
{
    std::lock_guard guard(lock_);
    if (const auto found = active_.find(std::this_thread::get_id()); found != active_.end())
        found->second.stages.emplace_back(name);
}

void StepTrace::popStage()
{
    std::lock_guard guard(lock_);
    if (const auto found = active_.find(std::this_thread::get_id()); found != active_.end() && !found->second.stages.empty())
        found->second.stages.pop_back();
}

StepTrace::Stage::Stage(StepTrace* trace, std::string_view name) : trace_(trace)
{
    if (trace_)
        trace_->pushStage(name);
}

StepTrace::Stage::~Stage()
{
    if (trace_)
        trace_->popStage();
}

std::string StepTrace::line(std::string_view request, double sinceBeginMs, double sinceLastMs, std::string_view step)
{
    char times[64];
    std::snprintf(times, sizeof times, " +%.1f ms (%.1f ms) ", sinceBeginMs, sinceLastMs);
    return std::string(request) + times + std::string(step) + "\n";
}

nlohmann::json StepTrace::toJSON(const Record& record)
{
    auto phases = nlohmann::json::array();
    std::uint64_t calls = 0;
    for (const auto& phase : record.phases) {
        auto byName = nlohmann::json::object();
        for (const auto& [name, count] : phase.callsByName)
            byName[name] = count;
        phases.push_back({{"name", phase.name}, {"startMs", hundredths(phase.startMilliseconds)},
            {"ms", hundredths(phase.durationMilliseconds)}, {"dbusCalls", phase.calls}, {"dbus", std::move(byName)}});
        calls += phase.calls;
    }
    return {{"method", record.request}, {"totalMs", hundredths(record.totalMilliseconds)}, {"dbusCalls", calls},
        {"phases", std::move(phases)}};
}

} // namespace orvane
