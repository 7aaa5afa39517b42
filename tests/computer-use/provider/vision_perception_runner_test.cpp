// Text recognition passes on a scripted recogniser and virtual time: the accurate pass, the
// fast fallback, the cold-start budget, cancellation, failures, warm-up and downscaling.

#include "core/perception/vision_perception.hpp"
#include "scripted/scripted_clock.hpp"
#include "scripted/scripted_image_codec.hpp"
#include "scripted/scripted_text_recognizer.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Level = TextRecognitionLevel;

class VisionPerceptionRunnerTest : public ::testing::Test {
protected:
    VisionPerceptionResult recognize(double timeoutSeconds = 5, std::shared_ptr<const PixelImage> image = nullptr)
    {
        if (!image)
            image = std::make_shared<const PixelImage>(PixelImage::filled(800, 600, 255, 255, 255));
        return runner_.recognizeText(image, Size{400, 300}, {}, 0.6, 0.25F, 200, 1600, timeoutSeconds);
    }
    // The level's recognition moves virtual time on by `duration` as it starts.
    void takes(Level level, std::chrono::milliseconds duration)
    {
        durations_[level] = duration;
        recognizer_.onRecognitionStarted([this](Level started) {
            if (auto found = durations_.find(started); found != durations_.end())
                clock_.advance(found->second);
        });
    }

    ScriptedClock clock_;
    ScriptedImageCodec codec_;
    ScriptedTextRecognizer recognizer_;
    std::map<Level, std::chrono::milliseconds> durations_;
    VisionPerception::Runner runner_{recognizer_, codec_, clock_};
};

TEST_F(VisionPerceptionRunnerTest, AccuratePassAnswersWithOrderedRegionsAndWarmsUp)
{
    recognizer_.script(Level::accurate,
        ScriptedRecognition::lines({
            scriptedLine("World", 0.8F, Rect{{0.5, 0.75}, {0.25, 0.125}}),
            scriptedLine("Hello", 0.9F, Rect{{0.125, 0.75}, {0.25, 0.125}}),
        }));
    // A cold process gives the first recognition 15 s: 6 s is within it.
    takes(Level::accurate, 6000ms);
    EXPECT_FALSE(runner_.isWarm());
    const auto result = recognize();
    EXPECT_EQ(result.status, "ok");
    ASSERT_EQ(result.regions.size(), 2u);
    EXPECT_EQ(result.regions[0].text, "Hello");
    EXPECT_EQ(result.regions[0].localFrame, (Rect{{50, 37.5}, {100, 37.5}}));
    EXPECT_TRUE(runner_.isWarm());
    ASSERT_EQ(recognizer_.requests().size(), 2u);
    EXPECT_EQ(recognizer_.requests()[0], (TextRecognitionOptions{Level::accurate, true, true, {"zh-Hans", "zh-Hant", "en-US"}}));
    EXPECT_EQ(recognizer_.requests()[1], (TextRecognitionOptions{Level::fast, false, false, {"en-US"}}));
    EXPECT_TRUE(recognizer_.cancelled().empty());
}

TEST_F(VisionPerceptionRunnerTest, ATimedOutAccuratePassIsCancelledAndTheFastPassAnswers)
{
    recognizer_.script(Level::accurate, ScriptedRecognition::hanging());
    recognizer_.script(Level::fast, ScriptedRecognition::lines({scriptedLine("Fast", 0.5F, Rect{{0.1, 0.1}, {0.3, 0.1}})}));
    takes(Level::accurate, 15001ms);
    const auto result = recognize();
    EXPECT_EQ(result.status, "ok");
    ASSERT_EQ(result.regions.size(), 1u);
    EXPECT_EQ(result.regions[0].text, "Fast");
    EXPECT_EQ(recognizer_.cancelled(), (std::vector<Level>{Level::accurate}));
}

TEST_F(VisionPerceptionRunnerTest, WhenEveryPassTimesOutTheResultSaysSo)
{
    recognizer_.script(Level::accurate, ScriptedRecognition::hanging());
    recognizer_.script(Level::fast, ScriptedRecognition::hanging());
    takes(Level::accurate, 15001ms);
    takes(Level::fast, 2501ms);
    const auto result = recognize();
    EXPECT_EQ(result, (VisionPerceptionResult{"timeout", "vision", {}, "vision_ocr_timed_out"}));
    EXPECT_EQ(recognizer_.cancelled(), (std::vector<Level>{Level::accurate, Level::fast}));
    EXPECT_TRUE(recognizer_.waitForFinished(2, 5s));
}

TEST_F(VisionPerceptionRunnerTest, ShortBudgetsHaveNoFallback)
{
    recognizer_.script(Level::accurate, ScriptedRecognition::hanging());
    takes(Level::accurate, 501ms);
    EXPECT_EQ(recognize(0.5).status, "timeout");
    EXPECT_TRUE(recognizer_.waitForFinished(1, 5s));
    for (const auto& performed : recognizer_.performed())
        EXPECT_EQ(performed.level, Level::accurate);
}

TEST_F(VisionPerceptionRunnerTest, ARecogniserErrorFailsWithoutFallback)
{
    recognizer_.script(Level::accurate, ScriptedRecognition::failing("model missing"));
    EXPECT_EQ(recognize(), (VisionPerceptionResult{"failed", "vision", {}, "VNRecognizeTextRequest failed: model missing"}));
    EXPECT_EQ(recognizer_.performed().size(), 1u);
    EXPECT_FALSE(runner_.isWarm());

    recognizer_.script(Level::accurate, ScriptedRecognition{ScriptedRecognition::Kind::noResults, {}, {}});
    EXPECT_EQ(recognize(), (VisionPerceptionResult{"ok", "vision", {}, std::nullopt}));
}

TEST_F(VisionPerceptionRunnerTest, LargeImagesAreDownscaledBeforeRecognition)
{
    (void)recognize(5, std::make_shared<const PixelImage>(PixelImage::filled(3200, 1000, 0, 0, 0)));
    (void)runner_.recognizeText(std::make_shared<const PixelImage>(PixelImage::filled(300, 100, 0, 0, 0)), Size{300, 100}, {}, 0.6, 0.25F,
        200, 10, 5);
    const auto performed = recognizer_.performed();
    ASSERT_EQ(performed.size(), 2u);
    EXPECT_EQ(std::pair(performed[0].imageWidth, performed[0].imageHeight), std::pair(1600, 500));
    EXPECT_EQ(std::pair(performed[1].imageWidth, performed[1].imageHeight), std::pair(64, 21));
}

TEST_F(VisionPerceptionRunnerTest, WarmUpRunsOnceAndWarmsTheRecogniser)
{
    runner_.warmUpAsync();
    runner_.warmUpAsync();
    ASSERT_TRUE(recognizer_.waitForFinished(1, 5s));
    for (int attempt = 0; attempt < 500 && !runner_.isWarm(); ++attempt)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(runner_.isWarm());
    ASSERT_EQ(recognizer_.performed().size(), 1u);
    EXPECT_EQ(recognizer_.performed()[0].imageWidth, 32);
    EXPECT_EQ(recognizer_.requests()[0].level, Level::accurate);
    runner_.warmUpAsync();
    EXPECT_EQ(recognizer_.requests().size(), 1u);
}

} // namespace
} // namespace orvane
