// The provider program under a long mixed load: 10,000 requests on 4 connections of one session,
// observations of a real application mixed with cheap methods and with bad requests (lines that
// are not JSON, nest too deep, name no method the provider has, carry a wrong token or an id
// below the range). Every answer is checked against what its request must get; the provider's
// resident set size and open descriptors are sampled every 500 requests.
//
// A provider that frees what each request allocated and closes what it opened stays flat after
// the warm-up (the snapshot cache fills with the first observations).
//
// usage: soak_bench [requests] (default 10000)
//
// Starts its own headless desktop with mousepad and ends every process it started.

#include "bench_desktop.hpp"
#include "support/line_socket_client.hpp"
#include "support/process_state.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
constexpr auto answerBound = 30000ms;
constexpr int connectionCount = 4;
constexpr int defaultRequests = 10000;
constexpr int sampleEvery = 500;
// The snapshot cache and the reply caches fill within the first observations.
constexpr int warmUpRequests = 2000;

struct RequestKind {
    const char* name;
    // The line without its id and token: `{"id":N,` and `,"token":T}` are put around it.
    std::string body;
    // "ok", or the error code the answer must carry.
    const char* expected;
    bool withToken = true;
    // Lines the decoder refuses before it reads their id are answered with a null id.
    bool echoesId = true;
};

std::vector<RequestKind> requestKinds()
{
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    return {
        {"handshake", R"("method":"handshake")", "ok"},
        {"listApps", R"("method":"listApps")", "ok"},
        {"getAppState", R"("method":"getAppState","params":{"app":"mousepad","includeScreenshot":false})", "ok"},
        {"listWindows", R"("method":"listWindows","params":{"app":"mousepad"})", "ok"},
        {"desktopState", R"("method":"desktopState")", "ok"},
        {"unknown method", R"("method":"noSuchMethod")", "invalid_argument"},
        {"click without a target", R"("method":"click","params":{"app":"mousepad"})", "invalid_argument"},
        {"nested too deep", R"("method":"handshake","params":{"a":)" + deep + "}", "invalid_request", true, false},
        {"not JSON", R"("method":"handshake",,)", "invalid_request", true, false},
        {"wrong token", R"("method":"handshake")", "permission_denied", false},
        {"getAppState", R"("method":"getAppState","params":{"app":"mousepad","includeScreenshot":false})", "ok"},
    };
}

struct Sample {
    int requests;
    double seconds;
    long residentKibibytes;
    long descriptors;
};

class Soak {
public:
    Soak(const client::ProviderSession& provider, int requests)
        : provider_(provider), requests_(requests), kinds_(requestKinds()), start_(std::chrono::steady_clock::now())
    {
    }

    void run()
    {
        std::vector<std::thread> threads;
        for (int connection = 0; connection < connectionCount; ++connection)
            threads.emplace_back([this, connection] { serve(connection); });
        for (auto& thread : threads)
            thread.join();
    }

    const std::vector<Sample>& samples() const { return samples_; }
    int unexpected() const { return unexpected_.load(); }
    int lost() const { return lost_.load(); }

private:
    void serve(int connection)
    {
        testing::LineSocketClient client(provider_.socketPath());
        const int share = requests_ / connectionCount;
        for (int index = 0; index < share; ++index) {
            const auto& kind = kinds_[static_cast<std::size_t>(index + connection) % kinds_.size()];
            const std::int64_t id = static_cast<std::int64_t>(connection) * 1000000 + index;
            const std::string token = kind.withToken ? provider_.token() : "wrong-token";
            // One request in fifty carries an id below the signed 64-bit range instead of its own.
            const bool idBelowRange = index % 50 == 7;
            const std::string line = std::string("{\"id\":") + (idBelowRange ? "-9223372036854775809" : std::to_string(id)) + ","
                + kind.body + ",\"token\":\"" + token + "\"}\n";
            if (!client.send(line)) {
                ++lost_;
                break;
            }
            const auto answer = client.readLine(answerBound);
            if (!answer) {
                ++lost_;
                break;
            }
            // An id below the range is echoed as the number the decoder read, and malformed.
            const auto echoedId = !kind.echoesId ? nlohmann::json(nullptr)
                : idBelowRange                   ? nlohmann::json(-9223372036854775809.0)
                                                 : nlohmann::json(id);
            check(kind, echoedId, idBelowRange ? "invalid_request" : kind.expected, *answer);
            const int done = ++done_;
            if (done % sampleEvery == 0)
                sample(done);
        }
        // Every sample, the last one too, is taken with all connections open.
        finished_.arrive_and_wait();
    }

    void check(const RequestKind& kind, const nlohmann::json& id, const std::string& expected, const std::string& answer)
    {
        const auto parsed = nlohmann::json::parse(answer, nullptr, false);
        const bool expectOk = expected == "ok";
        const bool matches = !parsed.is_discarded() && parsed.value("id", nlohmann::json()) == id
            && (expectOk ? parsed.value("ok", false) == true
                         : parsed.value("ok", true) == false && parsed["error"].value("code", "") == expected);
        if (matches)
            return;
        if (++unexpected_ <= 5)
            std::fprintf(stderr, "unexpected answer to %s: %s\n", kind.name, answer.substr(0, 300).c_str());
    }

    void sample(int done)
    {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        const pid_t pid = provider_.providerPid();
        std::lock_guard lock(samplesLock_);
        samples_.push_back({done, elapsed.count(), testing::residentKibibytes(pid).value_or(-1),
            testing::openDescriptorCount(pid).value_or(-1)});
    }

    const client::ProviderSession& provider_;
    const int requests_;
    const std::vector<RequestKind> kinds_;
    const std::chrono::steady_clock::time_point start_;
    std::atomic<int> done_{0};
    std::atomic<int> unexpected_{0};
    std::atomic<int> lost_{0};
    std::latch finished_{connectionCount};
    std::mutex samplesLock_;
    std::vector<Sample> samples_;
};

} // namespace
} // namespace orvane

int main(int argc, char** argv)
{
    using namespace orvane;
    const int requests = argc > 1 ? std::atoi(argv[1]) : defaultRequests;
    if (requests < connectionCount * sampleEvery / 2) {
        std::fprintf(stderr, "usage: soak_bench [requests, at least %d]\n", connectionCount * sampleEvery / 2);
        return 2;
    }
    auto bench = BenchDesktop::start();
    if (!bench || !bench->launchApplication(orvane::testing::ApplicationCatalogue::mousepad()))
        return 1;
    auto* provider = bench->startProvider(answerBound);
    if (!provider)
        return 1;

    Soak soak(*provider, requests);
    soak.run();

    std::printf("%8s %9s %10s %12s\n", "requests", "seconds", "RSS MB", "descriptors");
    for (const auto& sample : soak.samples())
        std::printf("%8d %9.1f %10.1f %12ld\n", sample.requests, sample.seconds, sample.residentKibibytes / 1024.0, sample.descriptors);
    const Sample* warm = nullptr;
    for (const auto& sample : soak.samples()) {
        if (!warm && sample.requests >= warmUpRequests)
            warm = &sample;
    }
    if (warm && !soak.samples().empty()) {
        const auto& last = soak.samples().back();
        std::printf("after the warm-up (%d to %d requests): RSS %+.1f MB, descriptors %+ld\n", warm->requests, last.requests,
            (last.residentKibibytes - warm->residentKibibytes) / 1024.0, last.descriptors - warm->descriptors);
    }
    std::printf("unexpected answers: %d, connections lost: %d\n", soak.unexpected(), soak.lost());
    return soak.unexpected() == 0 && soak.lost() == 0 ? 0 : 1;
}
