#include "logic/exp_golomb_reader.hpp"

namespace orvane::simhelper {

int ExpGolombReader::nextBit()
{
    if (failed_)
        return 0;
    if (bit_ == 0) {
        // 00 00 03: the 03 was inserted by the writer so the payload never looks like a start code.
        if (zeroRun_ >= 2 && byte_ < bytes_.size() && static_cast<unsigned char>(bytes_[byte_]) == 0x03) {
            ++byte_;
            zeroRun_ = 0;
        }
        if (byte_ >= bytes_.size()) {
            failed_ = true;
            return 0;
        }
    }
    const auto current = static_cast<unsigned char>(bytes_[byte_]);
    const int value = (current >> (7 - bit_)) & 1;
    if (++bit_ == 8) {
        bit_ = 0;
        zeroRun_ = current == 0 ? zeroRun_ + 1 : 0;
        ++byte_;
    }
    return value;
}

std::uint32_t ExpGolombReader::bits(int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 1) | static_cast<std::uint64_t>(nextBit());
    return failed_ ? 0 : static_cast<std::uint32_t>(value);
}

std::uint32_t ExpGolombReader::unsignedCode()
{
    int leadingZeros = 0;
    while (!failed_ && nextBit() == 0) {
        if (++leadingZeros > 31)
            failed_ = true;
    }
    if (failed_)
        return 0;
    // At most 31 leading zeros: the value stays below 2^32 - 1.
    const std::uint64_t value = (std::uint64_t{1} << leadingZeros) - 1 + bits(leadingZeros);
    return failed_ ? 0 : static_cast<std::uint32_t>(value);
}

std::int32_t ExpGolombReader::signedCode()
{
    const std::uint32_t code = unsignedCode();
    // 1, 2, 3, 4 … map to 1, -1, 2, -2 …
    const auto magnitude = static_cast<std::int64_t>((static_cast<std::uint64_t>(code) + 1) / 2);
    return static_cast<std::int32_t>(code % 2 ? magnitude : -magnitude);
}

} // namespace orvane::simhelper
