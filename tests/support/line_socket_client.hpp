#pragma once
// A test's end of a Unix-domain stream socket that speaks newline-delimited text, with
// every read bounded in time.

#include <chrono>
#include <optional>
#include <string>

namespace orvane::testing {

class LineSocketClient {
public:
    static constexpr auto defaultReadBound = std::chrono::milliseconds(10000);

    // Connects to the socket at `path`; check connected().
    explicit LineSocketClient(const std::string& path);
    ~LineSocketClient();
    LineSocketClient(const LineSocketClient&) = delete;
    LineSocketClient& operator=(const LineSocketClient&) = delete;

    bool connected() const { return descriptor_ >= 0; }
    int connectError() const { return connectError_; }
    int descriptor() const { return descriptor_; }

    bool send(const std::string& bytes);
    // The next line without its line feed; absent at end of input or after the bound.
    std::optional<std::string> readLine(std::chrono::milliseconds bound = defaultReadBound);
    // True when the peer closed the connection (end of input) within the bound, with no
    // further bytes before it.
    bool closedByPeer(std::chrono::milliseconds bound = defaultReadBound);
    void shutdownWriting();
    void close();

private:
    int descriptor_ = -1;
    int connectError_ = 0;
    std::string buffer_;
    bool endOfInput_ = false;
};

} // namespace orvane::testing
