// The agent socket's cost: handshake round trips on one authenticated connection, the time
// to read and answer a 16 MiB request line beside a plain Python JSON server answering the same
// line, the decoding of that line alone, and the buffered line reader beside a reader that
// makes one read call per byte.

#include "benchmark_build_context.hpp"
#include "core/protocol/provider_constants.hpp"
#include "core/protocol/request.hpp"
#include "provider/provider.hpp"
#include "provider/socket_line_reader.hpp"
#include "provider/socket_listener.hpp"
#include "support/line_socket_client.hpp"

#include <benchmark/benchmark.h>
#include <csignal>
#include <filesystem>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace orvane;

constexpr const char* token = "bench-token";

// A listener on a fresh socket path for the length of one benchmark.
struct ListeningProvider {
    ListeningProvider()
    {
        std::string path = (std::filesystem::temp_directory_path() / "orvane-bench-XXXXXX").string();
        folder = mkdtemp(path.data());
        listener = std::make_unique<SocketListener>(folder + "/agent.sock", std::string(token), provider,
            SocketListener::Callbacks{[] {}, [] {}, [] {}, [](std::string_view) {}});
        listener->start();
    }
    ~ListeningProvider()
    {
        listener.reset();
        std::filesystem::remove_all(folder);
    }
    std::string socketPath() const { return folder + "/agent.sock"; }

    std::string folder;
    Provider provider{ProviderEnvironment{"linux"}};
    std::unique_ptr<SocketListener> listener;
};

void HandshakeRoundTrip(benchmark::State& state)
{
    ListeningProvider listening;
    testing::LineSocketClient client(listening.socketPath());
    const std::string request = std::string(R"({"id":1,"method":"handshake","token":")") + token + "\"}\n";
    for (auto _ : state) {
        client.send(request);
        auto answer = client.readLine();
        if (!answer)
            state.SkipWithError("no answer");
        benchmark::DoNotOptimize(answer);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HandshakeRoundTrip)->UseRealTime();

// A request line of exactly the socket's limit: a handshake whose bytes are mostly one string,
// either beside the request's fields (ignored) or as a parameter (decoded into the request).
enum class PaddingPlace { besideFields, inParams };

std::string sixteenMebibyteLine(PaddingPlace place)
{
    std::string line = std::string(R"({"id":1,"method":"handshake","token":")") + token
        + (place == PaddingPlace::besideFields ? R"(","pad":")" : R"(","params":{"text":")");
    const std::string end = place == PaddingPlace::besideFields ? "\"}\n" : "\"}}\n";
    line.append(ProviderConstants::maxSocketLineBytes - line.size() - (end.size() - 1), 'p');
    return line + end;
}

void sendLinesAndReadAnswers(benchmark::State& state, const std::string& socketPath, const std::string& line)
{
    testing::LineSocketClient client(socketPath);
    for (auto _ : state) {
        client.send(line);
        if (!client.readLine(std::chrono::seconds(60)))
            state.SkipWithError("no answer");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void SixteenMebibyteRequestLine(benchmark::State& state)
{
    ListeningProvider listening;
    sendLinesAndReadAnswers(state, listening.socketPath(), sixteenMebibyteLine(static_cast<PaddingPlace>(state.range(0))));
}
BENCHMARK(SixteenMebibyteRequestLine)->ArgName("inParams")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// What a Python user would otherwise write: plain_json_server.py reads each line, json.loads it
// and writes a small answer, started as a child for the length of one benchmark.
struct PlainPythonServer {
    static constexpr auto startBoundMilliseconds = std::chrono::milliseconds(10000);

    PlainPythonServer()
    {
        std::string path = (std::filesystem::temp_directory_path() / "orvane-bench-python-XXXXXX").string();
        folder = mkdtemp(path.data());
        const std::string socket = socketPath();
        processID = fork();
        if (processID == 0) {
            execlp("python3", "python3", ORVANE_PLAIN_JSON_SERVER, socket.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + startBoundMilliseconds;
        while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~PlainPythonServer()
    {
        if (processID > 0) {
            kill(processID, SIGTERM);
            waitpid(processID, nullptr, 0);
        }
        std::filesystem::remove_all(folder);
    }
    std::string socketPath() const { return folder + "/plain.sock"; }
    bool listening() const { return std::filesystem::exists(socketPath()); }

    std::string folder;
    pid_t processID = -1;
};

void PlainPythonSixteenMebibyteRequestLine(benchmark::State& state)
{
    PlainPythonServer server;
    if (!server.listening()) {
        state.SkipWithError("python3 did not start the plain JSON server");
        return;
    }
    sendLinesAndReadAnswers(state, server.socketPath(), sixteenMebibyteLine(static_cast<PaddingPlace>(state.range(0))));
}
BENCHMARK(PlainPythonSixteenMebibyteRequestLine)->ArgName("inParams")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The decoding of that line alone, by decodeRequestLine and by the generic parser it falls
// back to.
void DecodeSixteenMebibyteLine(benchmark::State& state)
{
    std::string line = sixteenMebibyteLine(static_cast<PaddingPlace>(state.range(0)));
    line.pop_back();
    // With room after it, as the socket's reader leaves a line.
    line.reserve(line.size() + requestLineReadAheadBytes);
    const bool reference = state.range(1) != 0;
    for (auto _ : state) {
        auto decoded = reference ? decodeRequestLineReference(line) : decodeRequestLine(line, line.capacity() - line.size());
        if (!std::holds_alternative<Request>(decoded))
            state.SkipWithError("malformed");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(DecodeSixteenMebibyteLine)->ArgNames({"inParams", "reference"})->ArgsProduct({{0, 1}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);

// One line of `size` bytes through a socket pair, read by `readLine`.
template <typename ReadLine> void readOneLine(benchmark::State& state, ReadLine readLine)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    std::string line(size, 'x');
    line.push_back('\n');
    for (auto _ : state) {
        int ends[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
        std::thread writer([&] {
            writeAll(ends[1], line);
            close(ends[1]);
        });
        if (readLine(ends[0]).size() != size)
            state.SkipWithError("short line");
        writer.join();
        close(ends[0]);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BufferedLineReader(benchmark::State& state)
{
    readOneLine(state, [](int descriptor) {
        RequestByteBudget budget(ProviderConstants::maxBufferedRequestBytes);
        SocketLineReader reader(descriptor, ProviderConstants::maxSocketLineBytes, budget, [](std::string_view) {});
        return reader.readLine().value_or("");
    });
}
BENCHMARK(BufferedLineReader)->Arg(1 << 20)->Arg(16 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);

void BytePerReadLineReader(benchmark::State& state)
{
    readOneLine(state, [](int descriptor) {
        std::string line;
        char byte;
        while (read(descriptor, &byte, 1) == 1 && byte != '\n')
            line.push_back(byte);
        return line;
    });
}
BENCHMARK(BytePerReadLineReader)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    orvane::addBuildContext();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
