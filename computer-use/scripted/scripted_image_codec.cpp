#include "scripted_image_codec.hpp"

#include <array>
#include <cstring>
#include <string>

namespace orvane {

namespace {

constexpr std::array<std::uint8_t, 8> pngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t storedBlockLimit = 65535;

std::uint32_t crc32(const std::uint8_t* data, std::size_t length, std::uint32_t crc = 0xFFFFFFFFu)
{
    for (std::size_t index = 0; index < length; ++index) {
        crc ^= data[index];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t readBigEndian(std::span<const std::uint8_t> data, std::size_t offset)
{
    return (std::uint32_t(data[offset]) << 24) | (std::uint32_t(data[offset + 1]) << 16) | (std::uint32_t(data[offset + 2]) << 8)
        | data[offset + 3];
}

void appendChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& body)
{
    appendBigEndian(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t typeOffset = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    appendBigEndian(out, crc32(out.data() + typeOffset, body.size() + 4) ^ 0xFFFFFFFFu);
}

// Each row: filter type 0, then R, G, B, A.
std::vector<std::uint8_t> rawRows(const PixelImage& image)
{
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(image.height) * (1 + image.stride()));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const auto* row = image.bgra.data() + static_cast<std::size_t>(y) * image.stride();
        for (int x = 0; x < image.width; ++x) {
            const auto* pixel = row + static_cast<std::size_t>(x) * 4;
            raw.insert(raw.end(), {pixel[2], pixel[1], pixel[0], pixel[3]});
        }
    }
    return raw;
}

std::vector<std::uint8_t> storedZlib(const std::vector<std::uint8_t>& raw)
{
    std::vector<std::uint8_t> out = {0x78, 0x01};
    std::size_t offset = 0;
    do {
        const std::size_t length = std::min(storedBlockLimit, raw.size() - offset);
        const bool final = offset + length == raw.size();
        out.push_back(final ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset), raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < raw.size());
    std::uint32_t a = 1, b = 0;
    for (auto byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian(out, (b << 16) | a);
    return out;
}

} // namespace

std::size_t ScriptedImageCodec::storedPngSize(int width, int height)
{
    const std::size_t raw = static_cast<std::size_t>(height) * (1 + static_cast<std::size_t>(width) * 4);
    const std::size_t blocks = raw == 0 ? 1 : (raw + storedBlockLimit - 1) / storedBlockLimit;
    const std::size_t idat = 2 + blocks * 5 + raw + 4;
    return pngSignature.size() + (12 + 13) + (12 + idat) + 12;
}

std::optional<std::vector<std::uint8_t>> ScriptedImageCodec::encodePng(const PixelImage& image)
{
    ++pngEncodes;
    if (pngFails || !image.isValid())
        return std::nullopt;
    std::vector<std::uint8_t> out(pngSignature.begin(), pngSignature.end());
    std::vector<std::uint8_t> header;
    appendBigEndian(header, static_cast<std::uint32_t>(image.width));
    appendBigEndian(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", storedZlib(rawRows(image)));
    appendChunk(out, "IEND", {});
    return out;
}

std::optional<std::vector<std::uint8_t>> ScriptedImageCodec::encodeJpeg(const PixelImage& image, double)
{
    if (jpegFails || !image.isValid())
        return std::nullopt;
    const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
    std::vector<std::uint8_t> out = {0xFF, 0xD8};
    out.insert(out.end(), size.begin(), size.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

std::optional<PixelImage> ScriptedImageCodec::decodePng(std::span<const std::uint8_t> data)
{
    if (data.size() < 33 || !std::equal(pngSignature.begin(), pngSignature.end(), data.begin()))
        return std::nullopt;
    PixelImage image{static_cast<int>(readBigEndian(data, 16)), static_cast<int>(readBigEndian(data, 20)), {}};
    std::vector<std::uint8_t> zlib;
    for (std::size_t offset = 8; offset + 12 <= data.size();) {
        const std::size_t length = readBigEndian(data, offset);
        if (offset + 12 + length > data.size())
            return std::nullopt;
        if (std::memcmp(data.data() + offset + 4, "IDAT", 4) == 0)
            zlib.insert(zlib.end(), data.begin() + static_cast<std::ptrdiff_t>(offset + 8),
                data.begin() + static_cast<std::ptrdiff_t>(offset + 8 + length));
        offset += 12 + length;
    }
    std::vector<std::uint8_t> raw;
    for (std::size_t offset = 2; offset + 5 <= zlib.size();) {
        const std::size_t length = zlib[offset + 1] | (zlib[offset + 2] << 8);
        if (offset + 5 + length > zlib.size())
            return std::nullopt;
        raw.insert(raw.end(), zlib.begin() + static_cast<std::ptrdiff_t>(offset + 5),
            zlib.begin() + static_cast<std::ptrdiff_t>(offset + 5 + length));
        const bool final = zlib[offset] & 1;
        offset += 5 + length;
        if (final)
            break;
    }
    if (image.width <= 0 || image.height <= 0 || raw.size() != static_cast<std::size_t>(image.height) * (1 + image.stride()))
        return std::nullopt;
    image.bgra.resize(image.byteCount());
    for (int y = 0; y < image.height; ++y) {
        const auto* row = raw.data() + static_cast<std::size_t>(y) * (1 + image.stride()) + 1;
        for (int x = 0; x < image.width; ++x) {
            auto* pixel = image.bgra.data() + static_cast<std::size_t>(y) * image.stride() + static_cast<std::size_t>(x) * 4;
            const auto* source = row + static_cast<std::size_t>(x) * 4;
            pixel[0] = source[2];
            pixel[1] = source[1];
            pixel[2] = source[0];
            pixel[3] = source[3];
        }
    }
    return image;
}

std::optional<PixelImage> ScriptedImageCodec::decodeJpeg(std::span<const std::uint8_t> data)
{
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    const std::string text(data.begin() + 2, data.end() - 2);
    const auto separator = text.find('x');
    if (separator == std::string::npos)
        return std::nullopt;
    return PixelImage::filled(std::stoi(text.substr(0, separator)), std::stoi(text.substr(separator + 1)), 0, 0, 0);
}

std::optional<PixelImage> ScriptedImageCodec::scaled(const PixelImage& image, int width, int height)
{
    if (scalingFails || !image.isValid() || width <= 0 || height <= 0)
        return std::nullopt;
    PixelImage out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        const int sourceY = static_cast<int>(static_cast<long long>(y) * image.height / height);
        for (int x = 0; x < width; ++x) {
            const int sourceX = static_cast<int>(static_cast<long long>(x) * image.width / width);
            std::memcpy(out.bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4,
                image.bgra.data() + (static_cast<std::size_t>(sourceY) * image.width + sourceX) * 4, 4);
        }
    }
    return out;
}

} // namespace orvane
