#pragma once
// The helper's binary output framing: every unit on standard output is a 24-byte header
// followed by its payload. Pure functions over buffers, so the writer's exact bytes and a
// reader that consumes a recorded stream can both be pinned by tests.
//
//   0       1       2       3       4       5       6       7       8
//   +-------+-------+-------+-------+-------+-------+-------+-------+
//   |  'O'  |  'V'  |  'S'  |  'H'  | kind  | codec | flags |   0   |
//   +-------+-------+-------+-------+-------+-------+-------+-------+
//   |                 seq, unsigned 64-bit, big-endian               |
//   +-------+-------+-------+-------+-------+-------+-------+-------+
//   | width (u16 BE)| height (u16 BE)|   payload length (u32 BE)    |
//   +-------+-------+-------+-------+-------+-------+-------+-------+
//  24       payload bytes ...
//
// kind: 1 JSON message, 2 stream frame, 3 still capture, 4 surface changed.
// codec: 0 none (JSON payload), 2 JPEG, 4 H.264. flags: bit 0 key frame, bit 2 landscape.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::simhelper {

enum class FrameKind : std::uint8_t { jsonMessage = 1, streamFrame = 2, stillCapture = 3, surfaceChanged = 4 };
enum class FrameCodec : std::uint8_t { none = 0, jpeg = 2, h264 = 4 };

namespace FrameFlags {
inline constexpr std::uint8_t keyFrame = 1;
inline constexpr std::uint8_t landscape = 4;
// Flags of a stream or still frame: the key-frame bit when asked, the landscape bit when the
// picture is wider than tall.
std::uint8_t forPicture(bool isKeyFrame, std::int64_t width, std::int64_t height);
} // namespace FrameFlags

struct BinaryFrameHeader {
    FrameKind kind = FrameKind::jsonMessage;
    FrameCodec codec = FrameCodec::none;
    std::uint8_t flags = 0;
    std::uint64_t seq = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t length = 0;

    bool operator==(const BinaryFrameHeader&) const = default;
};

inline constexpr std::size_t binaryFrameHeaderBytes = 24;
inline constexpr std::array<std::uint8_t, 4> binaryFrameMagic = {'O', 'V', 'S', 'H'};

namespace BinaryFrame {

// A pixel size as the header carries it: negative values become 0, values of 65536 or more
// become 65535.
std::uint16_t clampDimension(std::int64_t value);

// The header for a payload of `payloadBytes`; nothing when the payload cannot be framed
// (4 GiB or more).
std::optional<std::array<std::uint8_t, binaryFrameHeaderBytes>> encodeHeader(FrameKind kind, FrameCodec codec, std::uint8_t flags,
    std::uint64_t seq, std::int64_t width, std::int64_t height, std::size_t payloadBytes);

// A command id as a frame's seq. Ids are expected to be non-negative; a negative id keeps its
// two's-complement bit pattern so that a reader can recover it.
std::uint64_t seqForCommandId(std::optional<std::int64_t> id);

} // namespace BinaryFrame

// Consumes a recorded or live binary stream in whatever chunks it arrives and hands out whole
// frames. An unknown magic is an error: the stream is out of step and cannot be resumed.
class BinaryFrameReader {
public:
    enum class ReadResult { frame, needMore, error };
    struct Frame {
        BinaryFrameHeader header;
        std::string payload;
    };

    void feed(std::string_view bytes) { buffer_.append(bytes); }
    // The next whole frame, or why there is none.
    ReadResult next(Frame& frame);
    std::size_t bufferedBytes() const { return buffer_.size() - consumed_; }

private:
    std::string buffer_;
    std::size_t consumed_ = 0;
};

} // namespace orvane::simhelper
