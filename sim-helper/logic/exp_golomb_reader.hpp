#pragma once
// Reads the fields of an H.264 NAL unit's payload bit by bit: fixed-width fields and the
// exp-Golomb codes ue(v) and se(v). The bytes given are the escaped payload as it travels; the
// emulation-prevention byte of every 00 00 03 sequence is skipped while reading. A read past
// the end, or a code longer than 32 bits, fails the reader for good: every later read answers 0
// and `failed()` tells, so a parser reads its fields and checks once.

#include <cstdint>
#include <string_view>

namespace orvane::simhelper {

class ExpGolombReader {
public:
    explicit ExpGolombReader(std::string_view bytes) : bytes_(bytes) {}

    std::uint32_t bits(int count); // 0…32 bits, most significant first
    bool flag() { return bits(1) != 0; }
    std::uint32_t unsignedCode(); // ue(v)
    std::int32_t signedCode();    // se(v)

    bool failed() const { return failed_; }

private:
    int nextBit();

    std::string_view bytes_;
    std::size_t byte_ = 0;
    int bit_ = 0;     // bits of the current byte already read
    int zeroRun_ = 0; // zero bytes just before the current one
    bool failed_ = false;
};

} // namespace orvane::simhelper
