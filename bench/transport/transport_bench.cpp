// The agent socket's cost: handshake round trips on one authenticated connection, the time
// to read and answer a 16 MiB request line, and the buffered line reader beside a reader
// that makes one read call per byte.

#include "benchmark_build_context.hpp"
#include "core/provider_constants.hpp"
#include "provider/provider.hpp"
#include "provider/socket_line_reader.hpp"
#include "provider/socket_listener.hpp"
#include "support/line_socket_client.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <sys/socket.h>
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

void SixteenMebibyteRequestLine(benchmark::State& state)
{
    ListeningProvider listening;
    testing::LineSocketClient client(listening.socketPath());
    std::string line = std::string(R"({"id":1,"method":"handshake","token":")") + token + R"(","pad":")";
    line.append(ProviderConstants::maxSocketLineBytes - line.size() - 2, 'p');
    line += "\"}\n";
    for (auto _ : state) {
        client.send(line);
        if (!client.readLine(std::chrono::seconds(60)))
            state.SkipWithError("no answer");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(SixteenMebibyteRequestLine)->UseRealTime()->Unit(benchmark::kMillisecond);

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
