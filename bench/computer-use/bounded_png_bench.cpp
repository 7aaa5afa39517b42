// boundedPngData on large images, with the library codec the provider uses (libspng, libyuv
// scaling): a 2560 x 1600 interface-like screenshot (flat panels, lines of small marks) whose
// PNG fits the 900,000-byte bound at full size, and a 3000 x 2000 photo-like image (gradients
// with noise) whose PNG does not, so that every shrinking step runs. Reports the time per call,
// the PNG's size and its pixel size.

#include "benchmark_build_context.hpp"
#include "core/perception/bounded_png.hpp"
#include "linux/perception/library_image_codec.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace orvane {
namespace {

// A small deterministic generator: the images are the same on every run.
class Noise {
public:
    std::uint8_t next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint8_t>(state_ >> 56);
    }

private:
    std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

void setPixel(PixelImage& image, int x, int y, std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    const std::size_t offset = static_cast<std::size_t>(y) * image.stride() + static_cast<std::size_t>(x) * PixelImage::bytesPerPixel;
    image.bgra[offset] = blue;
    image.bgra[offset + 1] = green;
    image.bgra[offset + 2] = red;
}

// Light panels with a darker sidebar and rows of short dark marks where text would be.
PixelImage interfaceImage(int width, int height)
{
    auto image = PixelImage::filled(width, height, 246, 246, 246);
    Noise noise;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x < width / 6)
                setPixel(image, x, y, 60, 52, 48);
            else if (y % 24 >= 8 && y % 24 < 18 && x % 300 < 220 && noise.next() < 90)
                setPixel(image, x, y, 40, 40, 40);
        }
    }
    return image;
}

// Smooth colour gradients with noise on every pixel, like a photograph.
PixelImage photoImage(int width, int height)
{
    auto image = PixelImage::filled(width, height, 0, 0, 0);
    Noise noise;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int grain = noise.next() % 24;
            setPixel(image, x, y, static_cast<std::uint8_t>((x * 200 / width + grain) % 256),
                static_cast<std::uint8_t>((y * 180 / height + grain) % 256),
                static_cast<std::uint8_t>(((x + y) * 120 / (width + height)) + grain));
        }
    }
    return image;
}

void boundedPngBenchmark(benchmark::State& state, const PixelImage* image)
{
    LibraryImageCodec codec;
    std::optional<BoundedPNG> png;
    for (auto _ : state) {
        png = boundedPngData(codec, *image);
        if (!png) {
            state.SkipWithError("no PNG was produced");
            return;
        }
        benchmark::DoNotOptimize(png->data.data());
    }
    state.counters["pngBytes"] = static_cast<double>(png->data.size());
    state.counters["pngWidth"] = png->width;
    state.counters["pngHeight"] = png->height;
}

} // namespace
} // namespace orvane

int main(int argc, char** argv)
{
    using namespace orvane;
    benchmark::Initialize(&argc, argv);
    addBuildContext();
    const auto interface = interfaceImage(2560, 1600);
    const auto photo = photoImage(3000, 2000);
    benchmark::RegisterBenchmark("boundedPngData/interface-2560x1600", boundedPngBenchmark, &interface)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("boundedPngData/photo-3000x2000", boundedPngBenchmark, &photo)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
