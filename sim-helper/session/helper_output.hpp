#pragma once
// Every write to the helper's standard output goes through here, so that a JSON line or a
// binary frame (header and payload) is never interleaved with another. The output framing is
// JSON lines until "set_protocol" switches it to binary frames.
//
// Thread rules: all methods may be called from any thread; writers wait for the output lock.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "logic/binary_frame.hpp"

namespace orvane::simhelper {

// Where output bytes go: standard output in the program, memory in tests.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Writes all bytes, unbuffered; false when the reader went away.
    virtual bool write(std::string_view bytes) = 0;
};

// Writes to a file descriptor the helper does not own (standard output).
class FileDescriptorOutputSink final : public OutputSink {
public:
    explicit FileDescriptorOutputSink(int fd) : fd_(fd) {}
    bool write(std::string_view bytes) override;

private:
    int fd_;
};

class HelperOutput {
public:
    explicit HelperOutput(OutputSink& sink) : sink_(sink) {}

    bool binaryMode() const;
    void setBinaryMode(bool binary);

    // An answer in the current framing: a JSON line, or a kind-1 frame whose seq is the id.
    void writeResponse(std::optional<std::int64_t> id, const nlohmann::json& value);
    // One compact JSON line with sorted keys. A value that cannot be encoded writes nothing.
    void writeJSON(const nlohmann::json& value);
    // A header and its payload. A payload too large to frame writes nothing.
    void writeBinaryFrame(FrameKind kind, FrameCodec codec, std::uint8_t flags, std::uint64_t seq, std::int64_t width, std::int64_t height,
        std::string_view payload);

private:
    OutputSink& sink_;
    mutable std::mutex protocolLock_;
    bool binaryMode_ = false;
    std::mutex ioLock_;
};

} // namespace orvane::simhelper
