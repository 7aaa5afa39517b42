#include "trace_table.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace orvane::client::TraceTable {

namespace {

double numberOf(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : 0;
}

std::uint64_t countOf(const nlohmann::json& value)
{
    return value.is_number_unsigned() || value.is_number_integer() ? value.get<std::uint64_t>() : 0;
}

std::string callsLine(const nlohmann::json& byName)
{
    std::vector<std::pair<std::string, std::uint64_t>> calls;
    for (const auto& [name, count] : byName.items())
        calls.emplace_back(name, countOf(count));
    std::stable_sort(calls.begin(), calls.end(), [](const auto& left, const auto& right) { return left.second > right.second; });
    std::string line;
    std::uint64_t others = 0;
    for (std::size_t index = 0; index < calls.size(); ++index) {
        if (index >= namedCallsPerPhase) {
            others += calls[index].second;
            continue;
        }
        if (!line.empty())
            line += ", ";
        line += calls[index].first + " " + std::to_string(calls[index].second);
    }
    if (others > 0)
        line += ", " + std::to_string(others) + " more";
    return line;
}

} // namespace

std::string render(const nlohmann::json& trace)
{
    if (!trace.is_object())
        return "trace: none\n";
    char text[160];
    std::snprintf(text, sizeof text, "trace of %s: %.2f ms, %llu D-Bus calls\n", trace.value("method", "?").c_str(),
        numberOf(trace, "totalMs"), static_cast<unsigned long long>(countOf(trace.value("dbusCalls", nlohmann::json(0)))));
    std::string table = text;
    table += "     start        ms   calls  phase\n";
    const auto phases = trace.value("phases", nlohmann::json::array());
    for (const auto& phase : phases) {
        if (!phase.is_object())
            continue;
        std::snprintf(text, sizeof text, "%10.2f %9.2f %7llu  ", numberOf(phase, "startMs"), numberOf(phase, "ms"),
            static_cast<unsigned long long>(countOf(phase.value("dbusCalls", nlohmann::json(0)))));
        table += text + phase.value("name", "") + "\n";
        const auto byName = phase.value("dbus", nlohmann::json::object());
        if (byName.is_object() && !byName.empty())
            table += std::string(30, ' ') + callsLine(byName) + "\n";
    }
    return table;
}

} // namespace orvane::client::TraceTable
