#include "session/helper_output.hpp"

#include <cerrno>
#include <string>

#include <unistd.h>

#include "logic/helper_records.hpp"

namespace orvane::simhelper {

bool FileDescriptorOutputSink::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool HelperOutput::binaryMode() const
{
    std::lock_guard guard(protocolLock_);
    return binaryMode_;
}

void HelperOutput::setBinaryMode(bool binary)
{
    std::lock_guard guard(protocolLock_);
    binaryMode_ = binary;
}

void HelperOutput::writeResponse(std::optional<std::int64_t> id, const nlohmann::json& value)
{
    if (!binaryMode()) {
        writeJSON(value);
        return;
    }
    auto text = HelperRecords::encode(value);
    if (!text)
        return;
    writeBinaryFrame(FrameKind::jsonMessage, FrameCodec::none, 0, BinaryFrame::seqForCommandId(id), 0, 0, *text);
}

void HelperOutput::writeJSON(const nlohmann::json& value)
{
    auto text = HelperRecords::encode(value);
    if (!text)
        return;
    text->push_back('\n');
    std::lock_guard guard(ioLock_);
    sink_.write(*text);
}

void HelperOutput::writeBinaryFrame(FrameKind kind, FrameCodec codec, std::uint8_t flags, std::uint64_t seq, std::int64_t width,
    std::int64_t height, std::string_view payload)
{
    auto header = BinaryFrame::encodeHeader(kind, codec, flags, seq, width, height, payload.size());
    if (!header)
        return;
    std::lock_guard guard(ioLock_);
    if (!sink_.write(std::string_view(reinterpret_cast<const char*>(header->data()), header->size())))
        return;
    if (!payload.empty())
        sink_.write(payload);
}

} // namespace orvane::simhelper
