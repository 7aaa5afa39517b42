// The cost of the MCP layer: get_app_state of mousepad through `computer-use mcp` (stdio,
// JSON-RPC, tool result building) beside the same getAppState through the provider's socket, in
// one run on one private headless desktop, the two paths taking turns call by call so that the
// machine's drift reaches both alike. Prints the median and 90th percentile of each path and the
// difference of the medians.
//
//   mcp_overhead_bench [CALLS]   (default 100 calls on each path, after 5 of warm-up)

#include "bench_desktop.hpp"
#include "bench_statistics.hpp"
#include "support/child_process.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto answerBound = std::chrono::milliseconds(30000);
constexpr int warmUpCalls = 5;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class McpServerProcess {
public:
    explicit McpServerProcess(const orvane::testing::HeadlessDesktop& desktop)
    {
        orvane::testing::ChildOptions options;
        options.environment = desktop.environment();
        options.pipeInput = true;
        options.pipeOutput = true;
        std::string error;
        process_ = orvane::testing::ChildProcess::spawn({ORVANE_CLIENT_PATH, "--provider", ORVANE_PROVIDER_PATH, "mcp"}, options, error);
        if (!process_)
            std::fprintf(stderr, "mcp_overhead_bench: cannot start computer-use mcp: %s\n", error.c_str());
    }

    bool running() const { return process_ != nullptr; }

    // The answer to one request, skipping notifications; null on failure.
    json request(const std::string& method, const json& params)
    {
        const auto id = nextId_++;
        if (!process_->writeInput(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump() + "\n"))
            return nullptr;
        for (;;) {
            const auto line = process_->readOutputLine(answerBound);
            if (!line)
                return nullptr;
            auto message = json::parse(*line, nullptr, false);
            if (message.is_object() && message.value("id", json()) == id)
                return message;
        }
    }

private:
    std::unique_ptr<orvane::testing::ChildProcess> process_;
    int nextId_ = 1;
};

} // namespace

int main(int argc, char** argv)
{
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    auto bench = orvane::BenchDesktop::start();
    if (!bench)
        return 1;
    using namespace orvane::testing::ApplicationCatalogue;
    const pid_t editor = bench->launchApplication(mousepad(writeDocument(bench->desktop(), "mcp-bench.txt",
        "The quick brown fox jumps over the lazy dog\n")));
    if (editor == 0)
        return 1;
    auto* socket = bench->startProvider(answerBound);
    if (!socket)
        return 1;
    McpServerProcess mcp(bench->desktop());
    if (!mcp.running())
        return 1;
    if (mcp.request("initialize",
               {{"protocolVersion", "2025-06-18"}, {"capabilities", json::object()},
                   {"clientInfo", {{"name", "mcp_overhead_bench"}, {"version", "1"}}}})
            .is_null())
        return 1;

    const std::string app = "pid:" + std::to_string(editor);
    const json params = {{"app", app}, {"includeScreenshot", false}};
    const json callParams = {{"name", "get_app_state"}, {"arguments", {{"app", app}}}};
    std::vector<double> socketTimes, mcpTimes;
    std::size_t socketBytes = 0, mcpBytes = 0;
    for (int call = -warmUpCalls; call < calls; ++call) {
        orvane::client::SessionFailure failure;
        auto start = Clock::now();
        const auto direct = socket->request("getAppState", params, failure);
        const double socketTime = millisecondsSince(start);
        start = Clock::now();
        const auto wrapped = mcp.request("tools/call", callParams);
        const double mcpTime = millisecondsSince(start);
        if (!direct || !direct->value("ok", false) || wrapped.is_null() || wrapped["result"].value("isError", true)) {
            std::fprintf(stderr, "mcp_overhead_bench: a call failed: %s\n",
                (!direct ? failure.message : wrapped.dump().substr(0, 300)).c_str());
            return 1;
        }
        if (call < 0)
            continue;
        socketTimes.push_back(socketTime);
        mcpTimes.push_back(mcpTime);
        socketBytes = direct->dump().size();
        mcpBytes = wrapped.dump().size();
    }
    using orvane::BenchStatistics::percentile;
    const double socketMedian = percentile(socketTimes, 0.5), mcpMedian = percentile(mcpTimes, 0.5);
    std::printf("get_app_state of mousepad, %d calls on each path, taking turns\n", calls);
    std::printf("  socket (getAppState):   median %.2f ms, p90 %.2f ms, answer %zu bytes\n", socketMedian, percentile(socketTimes, 0.9),
        socketBytes);
    std::printf("  MCP stdio (tools/call): median %.2f ms, p90 %.2f ms, answer %zu bytes\n", mcpMedian, percentile(mcpTimes, 0.9), mcpBytes);
    std::printf("  MCP layer adds %.2f ms (%.1f%%) at the median\n", mcpMedian - socketMedian,
        socketMedian > 0 ? 100.0 * (mcpMedian - socketMedian) / socketMedian : 0.0);
    return 0;
}
