#include "logic/binary_frame.hpp"

#include <algorithm>
#include <limits>

namespace orvane::simhelper {

namespace {

void putBigEndian(std::uint8_t* out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<std::uint8_t>(value & 0xff);
        value >>= 8;
    }
}

std::uint64_t getBigEndian(const unsigned char* in, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | in[i];
    return value;
}

} // namespace

std::uint8_t FrameFlags::forPicture(bool isKeyFrame, std::int64_t width, std::int64_t height)
{
    std::uint8_t flags = 0;
    if (isKeyFrame)
        flags |= keyFrame;
    if (height < width)
        flags |= landscape;
    return flags;
}

std::uint16_t BinaryFrame::clampDimension(std::int64_t value)
{
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 65535));
}

std::optional<std::array<std::uint8_t, binaryFrameHeaderBytes>> BinaryFrame::encodeHeader(FrameKind kind, FrameCodec codec,
    std::uint8_t flags, std::uint64_t seq, std::int64_t width, std::int64_t height, std::size_t payloadBytes)
{
    if (payloadBytes > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    std::array<std::uint8_t, binaryFrameHeaderBytes> header{};
    std::copy(binaryFrameMagic.begin(), binaryFrameMagic.end(), header.begin());
    header[4] = static_cast<std::uint8_t>(kind);
    header[5] = static_cast<std::uint8_t>(codec);
    header[6] = flags;
    header[7] = 0;
    putBigEndian(&header[8], seq, 8);
    putBigEndian(&header[16], clampDimension(width), 2);
    putBigEndian(&header[18], clampDimension(height), 2);
    putBigEndian(&header[20], payloadBytes, 4);
    return header;
}

std::uint64_t BinaryFrame::seqForCommandId(std::optional<std::int64_t> id)
{
    return id ? static_cast<std::uint64_t>(*id) : 0;
}

BinaryFrameReader::ReadResult BinaryFrameReader::next(Frame& frame)
{
    const std::size_t available = buffer_.size() - consumed_;
    if (available < binaryFrameHeaderBytes)
        return ReadResult::needMore;
    const auto* head = reinterpret_cast<const unsigned char*>(buffer_.data() + consumed_);
    if (!std::equal(binaryFrameMagic.begin(), binaryFrameMagic.end(), head))
        return ReadResult::error;
    const auto length = static_cast<std::uint32_t>(getBigEndian(head + 20, 4));
    if (available < binaryFrameHeaderBytes + length)
        return ReadResult::needMore;
    frame.header.kind = static_cast<FrameKind>(head[4]);
    frame.header.codec = static_cast<FrameCodec>(head[5]);
    frame.header.flags = head[6];
    frame.header.seq = getBigEndian(head + 8, 8);
    frame.header.width = static_cast<std::uint16_t>(getBigEndian(head + 16, 2));
    frame.header.height = static_cast<std::uint16_t>(getBigEndian(head + 18, 2));
    frame.header.length = length;
    frame.payload.assign(buffer_, consumed_ + binaryFrameHeaderBytes, length);
    consumed_ += binaryFrameHeaderBytes + length;
    // Drop consumed bytes once they dominate, so a long stream does not keep its history.
    if (consumed_ > 65536 && consumed_ * 2 > buffer_.size()) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    return ReadResult::frame;
}

} // namespace orvane::simhelper
