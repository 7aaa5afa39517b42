// Capture logic that needs no platform: the blocking bridge with its bound, PNG bounding,
// capture pixel sizes and Base64.

#include "core/support/base64.hpp"
#include "core/protocol/blocking_async.hpp"
#include "core/perception/bounded_png.hpp"
#include "core/windows/window_image_capture.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Virtual time that only moves when a test moves it.
class ManualClock final : public Clock {
public:
    std::chrono::system_clock::time_point wallNow() override { return {}; }
    std::chrono::steady_clock::time_point monotonicNow() override
    {
        std::lock_guard guard(lock_);
        return now_;
    }
    void sleep(std::chrono::milliseconds duration) override { advance(duration); }
    void advance(std::chrono::steady_clock::duration duration)
    {
        std::lock_guard guard(lock_);
        now_ += duration;
    }

private:
    std::mutex lock_;
    std::chrono::steady_clock::time_point now_;
};

TEST(BlockingAsyncTest, ReturnsTheValueOrRethrowsTheError)
{
    ManualClock clock;
    EXPECT_EQ(BlockingAsync::run<int>(clock, 3.0, [](std::stop_token) { return 42; }), 42);
    try {
        BlockingAsync::run<int>(clock, 3.0, [](std::stop_token) -> int { throw ProviderError::coded("capture_failed", "boom"); });
        ADD_FAILURE() << "no error";
    } catch (const ProviderError& error) {
        EXPECT_EQ(error.code(), "capture_failed");
    }
}

TEST(BlockingAsyncTest, AnOperationPastTheBoundTimesOutAndIsAskedToStop)
{
    ManualClock clock;
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<CompletionSignal>();
    try {
        BlockingAsync::run<int>(clock, 3.0, [&clock, stopped, finished](std::stop_token stop) {
            clock.advance(3001ms);
            while (!stop.stop_requested())
                std::this_thread::sleep_for(1ms);
            stopped->store(true);
            finished->signal();
            return 1;
        });
        ADD_FAILURE() << "no timeout";
    } catch (const ProviderError& error) {
        EXPECT_EQ(error.code(), "action_timeout");
        EXPECT_EQ(error.message(), "screenshot capture timed out");
    }
    ManualClock realWait;
    ASSERT_TRUE(finished->waitFor(realWait, realWait.monotonicNow(), std::chrono::hours(1)));
    EXPECT_TRUE(stopped->load());
}

TEST(BlockingAsyncTest, AnOperationThatIgnoresItsStopIsAwaitedUntilItEnds)
{
    ManualClock clock;
    auto release = std::make_shared<std::atomic<bool>>(false);
    EXPECT_THROW(BlockingAsync::run<int>(
                     clock, 3.0,
                     [&clock, release](std::stop_token) {
        clock.advance(3001ms);
        while (!release->load())
            std::this_thread::sleep_for(1ms);
        return 1;
                     }),
        ProviderError);
    // Timed out, but its thread still runs and may still use what it was given.
    EXPECT_FALSE(BlockingAsync::waitUntilNoneRuns(50ms));
    release->store(true);
    EXPECT_TRUE(BlockingAsync::waitUntilNoneRuns(std::chrono::minutes(1)));
}

TEST(BlockingAsyncTest, JustUnderTheBoundStillSucceeds)
{
    ManualClock clock;
    EXPECT_EQ(BlockingAsync::run<int>(
                  clock, 3.0,
                  [&clock](std::stop_token) {
        clock.advance(2999ms);
        return 7;
                  }),
        7);
}

// PNG bytes equal to the pixel count, so that sizes follow from dimensions.
class AreaCodec final : public ImageCodec {
public:
    std::vector<std::pair<int, int>> encoded;
    bool scalingFails = false;
    std::optional<std::size_t> fixedSize;

    std::optional<std::vector<std::uint8_t>> encodePng(const PixelImage& image) override
    {
        encoded.emplace_back(image.width, image.height);
        return std::vector<std::uint8_t>(fixedSize.value_or(static_cast<std::size_t>(image.width) * image.height));
    }
    std::optional<std::vector<std::uint8_t>> encodeJpeg(const PixelImage&, double) override { return std::nullopt; }
    std::optional<PixelImage> decodePng(std::span<const std::uint8_t>) override { return std::nullopt; }
    std::optional<PixelImage> decodeJpeg(std::span<const std::uint8_t>) override { return std::nullopt; }
    std::optional<PixelImage> scaled(const PixelImage&, int width, int height) override
    {
        if (scalingFails)
            return std::nullopt;
        return PixelImage{width, height, {}};
    }
};

TEST(BoundedPngTest, ShrinksStepByStepUntilTheBoundIsMet)
{
    struct Case {
        int width;
        int height;
        std::vector<std::pair<int, int>> encoded;
        std::pair<int, int> result;
    };
    const std::vector<Case> cases = {
        // At the bound: returned untouched.
        {900, 1000, {{900, 1000}}, {900, 1000}},
        // 1280 on the longer side first, then 85 % of that.
        {3000, 2000, {{3000, 2000}, {1280, 853}, {1088, 725}}, {1088, 725}},
        // Longer than 5120: the first step would be below a quarter, so nothing smaller is tried.
        {6000, 200, {{6000, 200}}, {6000, 200}},
        // Tall and thin: the short side falls below 2 and becomes 1.
        {1, 1000000, {{1, 1000000}}, {1, 1000000}},
    };
    for (const auto& test : cases) {
        AreaCodec codec;
        const auto png = boundedPngData(codec, PixelImage{test.width, test.height, {}});
        ASSERT_TRUE(png);
        EXPECT_EQ(codec.encoded, test.encoded) << test.width;
        EXPECT_EQ(std::pair(png->width, png->height), test.result);
        EXPECT_EQ(png->data.size(), static_cast<std::size_t>(test.result.first) * test.result.second);
    }
}

TEST(BoundedPngTest, ReturnsTheSmallestTriedWhenTheBoundIsNeverMet)
{
    AreaCodec codec;
    codec.fixedSize = 2'000'000;
    const auto png = boundedPngData(codec, PixelImage{2560, 1600, {}});
    ASSERT_TRUE(png);
    // 0.5 × 0.85^n stays at or above 0.25 for n = 0…4.
    ASSERT_EQ(codec.encoded.size(), 6u);
    EXPECT_EQ(codec.encoded[1], std::pair(1280, 800));
    EXPECT_EQ(std::pair(png->width, png->height), codec.encoded.back());
    EXPECT_EQ(codec.encoded.back(), std::pair(668, 417));

    AreaCodec failing;
    failing.scalingFails = true;
    const auto full = boundedPngData(failing, PixelImage{2560, 1600, {}});
    ASSERT_TRUE(full);
    EXPECT_EQ(std::pair(full->width, full->height), std::pair(2560, 1600));
}

TEST(CapturePixelSizeTest, ScalesAndRoundsUp)
{
    using WindowImageCapture::capturePixelSize;
    using WindowImageCapture::PixelSize;
    EXPECT_EQ(capturePixelSize(Rect{{0, 0}, {100, 50}}, 2), (PixelSize{200, 100}));
    EXPECT_EQ(capturePixelSize(Rect{{0, 0}, {100.2, 50.5}}, 1), (PixelSize{101, 51}));
    EXPECT_EQ(capturePixelSize(Rect{{0, 0}, {0.5, 0}}, 2), (PixelSize{1, 1}));
}

TEST(Base64Test, EncodesAndDecodesTheStandardAlphabet)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [plain, encoded] : cases) {
        const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(Base64::encode(bytes), encoded);
        EXPECT_EQ(Base64::decode(encoded), bytes);
    }
    for (const auto* bad : {"Zg=", "Z===", "Zm9v\n", "Zm=v"})
        EXPECT_FALSE(Base64::decode(bad)) << bad;
}

} // namespace
} // namespace orvane
