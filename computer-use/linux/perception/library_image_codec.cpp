#include "linux/perception/library_image_codec.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>
#include <memory>
#include <spng.h>
#include <turbojpeg.h>

namespace orvane {

namespace {

struct SpngContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngContextFree>;

struct TurboJpegDestroy {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpegHandle = std::unique_ptr<void, TurboJpegDestroy>;

struct TurboJpegFree {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
struct MallocFree {
    void operator()(void* buffer) const { std::free(buffer); }
};

bool isOpaque(const PixelImage& image)
{
    for (std::size_t offset = 3; offset < image.bgra.size(); offset += PixelImage::bytesPerPixel) {
        if (image.bgra[offset] != 255)
            return false;
    }
    return true;
}

// One PNG of rows already in the header's colour type; absent when libspng fails.
std::optional<std::vector<std::uint8_t>> encodeRows(spng_ihdr header, const std::vector<std::uint8_t>& pixels,
    LibraryImageCodec::PngRowFilters filters)
{
    SpngContext context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context)
        return std::nullopt;
    spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, LibraryImageCodec::pngCompressionLevel);
    spng_set_option(context.get(), SPNG_FILTER_CHOICE,
        filters == LibraryImageCodec::PngRowFilters::none ? SPNG_FILTER_CHOICE_NONE : SPNG_FILTER_CHOICE_ALL);
    if (spng_set_ihdr(context.get(), &header) != 0)
        return std::nullopt;
    if (spng_encode_image(context.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
        return std::nullopt;
    std::size_t length = 0;
    int error = 0;
    std::unique_ptr<void, MallocFree> buffer(spng_get_png_buffer(context.get(), &length, &error));
    if (!buffer || error != 0)
        return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
    return std::vector<std::uint8_t>(bytes, bytes + length);
}

} // namespace

LibraryImageCodec::PngRowFilters LibraryImageCodec::rowFiltersFor(const PixelImage& image)
{
    // Pixels that repeat their left neighbour: most of them on screen content, few in photographs.
    std::size_t repeats = 0;
    for (int y = 0; y < image.height; ++y) {
        const auto* row = image.bgra.data() + static_cast<std::size_t>(y) * image.stride();
        for (int x = 1; x < image.width; ++x) {
            const auto* pixel = row + static_cast<std::size_t>(x) * PixelImage::bytesPerPixel;
            repeats += std::memcmp(pixel, pixel - PixelImage::bytesPerPixel, PixelImage::bytesPerPixel) == 0 ? 1 : 0;
        }
    }
    const std::size_t comparisons = static_cast<std::size_t>(std::max(image.width - 1, 0)) * static_cast<std::size_t>(image.height);
    return repeats * flatContentShareDivisor >= comparisons ? PngRowFilters::none : PngRowFilters::adaptive;
}

std::optional<std::vector<std::uint8_t>> LibraryImageCodec::encodePng(const PixelImage& image)
{
    if (!image.isValid())
        return std::nullopt;
    const bool opaque = isOpaque(image);
    const int channels = opaque ? 3 : 4;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(image.width) * image.height * channels);
    const int stride = image.width * channels;
    const int converted = opaque
        ? libyuv::ARGBToRAW(image.bgra.data(), static_cast<int>(image.stride()), pixels.data(), stride, image.width, image.height)
        : libyuv::ARGBToABGR(image.bgra.data(), static_cast<int>(image.stride()), pixels.data(), stride, image.width, image.height);
    if (converted != 0)
        return std::nullopt;
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(image.width);
    header.height = static_cast<std::uint32_t>(image.height);
    header.bit_depth = 8;
    header.color_type = opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    return encodeRows(header, pixels, rowFiltersFor(image));
}

std::optional<std::vector<std::uint8_t>> LibraryImageCodec::encodeJpeg(const PixelImage& image, double quality)
{
    if (!image.isValid())
        return std::nullopt;
    TurboJpegHandle handle(tjInitCompress());
    if (!handle)
        return std::nullopt;
    unsigned char* output = nullptr;
    unsigned long length = 0;
    const int percent = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    const int status = tjCompress2(handle.get(), image.bgra.data(), image.width, static_cast<int>(image.stride()), image.height, TJPF_BGRA,
        &output, &length, TJSAMP_420, percent, TJFLAG_FASTDCT);
    std::unique_ptr<unsigned char, TurboJpegFree> owned(output);
    if (status != 0 || !owned || length == 0)
        return std::nullopt;
    return std::vector<std::uint8_t>(owned.get(), owned.get() + length);
}

std::optional<PixelImage> LibraryImageCodec::decodePng(std::span<const std::uint8_t> data)
{
    SpngContext context(spng_ctx_new(0));
    if (!context || spng_set_image_limits(context.get(), maximumDecodedSide, maximumDecodedSide) != 0)
        return std::nullopt;
    if (spng_set_png_buffer(context.get(), data.data(), data.size()) != 0)
        return std::nullopt;
    spng_ihdr header{};
    std::size_t size = 0;
    if (spng_get_ihdr(context.get(), &header) != 0 || spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size) != 0)
        return std::nullopt;
    std::vector<std::uint8_t> rgba(size);
    if (spng_decode_image(context.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
        return std::nullopt;
    PixelImage image{static_cast<int>(header.width), static_cast<int>(header.height), {}};
    image.bgra.resize(image.byteCount());
    if (libyuv::ABGRToARGB(rgba.data(), image.width * 4, image.bgra.data(), static_cast<int>(image.stride()), image.width, image.height) != 0)
        return std::nullopt;
    return image;
}

std::optional<PixelImage> LibraryImageCodec::decodeJpeg(std::span<const std::uint8_t> data)
{
    TurboJpegHandle handle(tjInitDecompress());
    if (!handle)
        return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    auto* bytes = const_cast<unsigned char*>(data.data());
    if (tjDecompressHeader3(handle.get(), bytes, data.size(), &width, &height, &subsampling, &colourspace) != 0)
        return std::nullopt;
    if (width <= 0 || height <= 0 || width > maximumDecodedSide || height > maximumDecodedSide)
        return std::nullopt;
    PixelImage image{width, height, {}};
    image.bgra.resize(image.byteCount());
    if (tjDecompress2(handle.get(), bytes, data.size(), image.bgra.data(), width, static_cast<int>(image.stride()), height, TJPF_BGRA, 0) != 0)
        return std::nullopt;
    return image;
}

std::optional<PixelImage> LibraryImageCodec::scaled(const PixelImage& image, int width, int height)
{
    if (!image.isValid() || width <= 0 || height <= 0)
        return std::nullopt;
    PixelImage result{width, height, {}};
    result.bgra.resize(result.byteCount());
    if (libyuv::ARGBScale(image.bgra.data(), static_cast<int>(image.stride()), image.width, image.height, result.bgra.data(),
            static_cast<int>(result.stride()), width, height, libyuv::kFilterBox)
        != 0)
        return std::nullopt;
    return result;
}

} // namespace orvane
