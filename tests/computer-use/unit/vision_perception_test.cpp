// The pure steps of text perception: budgets, box conversion, overlap filtering, reading
// order, the conversion of observations to regions and the summary.

#include "core/perception/vision_perception.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace VisionPerception;

VisionPerceptionRegion region(std::string text, double x, double y, double width = 20, double height = 10)
{
    VisionPerceptionRegion result;
    result.text = std::move(text);
    result.localFrame = Rect{{x, y}, {width, height}};
    return result;
}

std::vector<std::string> texts(const std::vector<VisionPerceptionRegion>& regions)
{
    std::vector<std::string> result;
    for (const auto& entry : regions)
        result.push_back(entry.text);
    return result;
}

TEST(VisionPerceptionTest, BudgetsRaiseOnlyNormalColdRequests)
{
    struct Case {
        double requested;
        bool warm;
        double primary;
        std::optional<double> fallback;
    };
    const std::vector<Case> cases = {
        {0.5, false, 0.5, std::nullopt},
        {5, false, 15, 2.5},
        {10, true, 10, 3},
        {10, false, 15, 3},
        {20, false, 20, 3},
        {4.9, false, 4.9, 2.45},
        {1, true, 1, 1},
        {0, true, 0.05, std::nullopt},
        {-3, false, 0.05, std::nullopt},
    };
    for (const auto& test : cases) {
        EXPECT_DOUBLE_EQ(effectiveTimeoutSeconds(test.requested, test.warm, defaultColdStartTimeoutSeconds), test.primary) << test.requested;
        EXPECT_EQ(fallbackTimeoutSeconds(test.requested), test.fallback) << test.requested;
    }
}

TEST(VisionPerceptionTest, BoxesTurnIntoWindowPointsFromTheTopLeft)
{
    const Size window{1000, 500};
    struct Case {
        Rect box;
        WindowLocalBox local;
    };
    const std::vector<Case> cases = {
        {Rect{{0.1, 0.8}, {0.2, 0.1}}, {Rect{{100, 50}, {200, 50}}, 0.1, 0.1, 0.2, 0.1}},
        // Reaching past the right and top edges: the left edge and width are clipped, the top
        // edge clamps to 0 and the height keeps its size.
        {Rect{{0.9, 0.95}, {0.3, 0.1}}, {Rect{{900, 0}, {100, 50}}, 0.9, 0, 0.1, 0.1}},
        {Rect{{-0.2, -0.1}, {0.5, 0.2}}, {Rect{{0, 450}, {500, 50}}, 0, 0.9, 0.5, 0.1}},
    };
    for (const auto& [box, local] : cases) {
        const auto converted = visionBoxToWindowLocal(box, window);
        EXPECT_NEAR(converted.localFrame.minX(), local.localFrame.minX(), 1e-9);
        EXPECT_NEAR(converted.localFrame.minY(), local.localFrame.minY(), 1e-9);
        EXPECT_NEAR(converted.localFrame.size.width, local.localFrame.size.width, 1e-9);
        EXPECT_NEAR(converted.localFrame.size.height, local.localFrame.size.height, 1e-9);
        EXPECT_NEAR(converted.normY, local.normY, 1e-9);
        EXPECT_NEAR(converted.normW, local.normW, 1e-9);
    }
    EXPECT_EQ(visionBoxToWindowLocal(Rect{{0.5, 0.5}, {0.5, 0.5}}, Size{-10, 100}).localFrame.size.width, 0);
}

TEST(VisionPerceptionTest, LinesDuplicatingAccessibilityFramesAreDropped)
{
    const auto line = region("Save", 0, 0, 10, 10);
    struct Case {
        std::vector<Rect> frames;
        bool kept;
    };
    const std::vector<Case> cases = {
        {{}, true},
        {{Rect{{0, 0}, {10, 6}}}, true},
        {{Rect{{0, 0}, {10, 6.1}}}, false},
        {{Rect{{50, 50}, {10, 10}}, Rect{{0, 0}, {10, 10}}}, false},
        {{Rect{{0, 0}, {0, 0}}}, true},
    };
    for (const auto& [frames, kept] : cases)
        EXPECT_EQ(filterOverlappingRegions({line}, frames, defaultIoUThreshold).size(), kept ? 1u : 0u);
    EXPECT_DOUBLE_EQ(intersectionOverUnion(Rect{{0, 0}, {10, 10}}, Rect{{5, 0}, {10, 10}}), 50.0 / 150.0);
    EXPECT_EQ(intersectionOverUnion(Rect{{0, 0}, {10, 10}}, Rect{{10, 0}, {10, 10}}), 0);
}

TEST(VisionPerceptionTest, ReadingOrderGroupsRowsAroundTheirFirstLine)
{
    struct Case {
        const char* name;
        std::vector<VisionPerceptionRegion> regions;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {"tops 5 apart share a row", {region("right", 100, 0), region("left", 0, 5)}, {"left", "right"}},
        {"tops 7 apart are two rows", {region("right", 100, 0), region("left", 0, 7)}, {"right", "left"}},
        {"the anchor does not drift", {region("c", 0, 10), region("b", 50, 5), region("a", 100, 0)}, {"b", "a", "c"}},
        {"equal left edges by top", {region("lower", 0, 4), region("upper", 0, 1)}, {"upper", "lower"}},
        {"then by text bytes", {region("a", 0, 0), region("B", 0, 0)}, {"B", "a"}},
        {"one region", {region("only", 5, 5)}, {"only"}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(texts(sortRegionsReadingOrder(test.regions, defaultRowTolerancePoints)), test.order) << test.name;
    EXPECT_EQ(texts(sortRegionsReadingOrder({region("b", 10, 0.5), region("a", 0, 0)}, -1)), (std::vector<std::string>{"a", "b"}));
}

RecognizedTextObservation line(std::string text, float confidence, Rect box)
{
    return {{RecognizedText{std::move(text), confidence}}, box};
}

TEST(VisionPerceptionTest, ObservationsBecomeOrderedFilteredCappedRegions)
{
    const Size window{1000, 1000};
    const std::vector<RecognizedTextObservation> observations = {
        line("  second row \n", 0.9F, Rect{{0.1, 0.5}, {0.2, 0.02}}),
        line("first", 0.25F, Rect{{0.5, 0.9}, {0.2, 0.02}}),
        line("low confidence", 0.24F, Rect{{0.1, 0.1}, {0.2, 0.02}}),
        line("thin", 0.9F, Rect{{0.1, 0.2}, {0.2, 0.0015}}),
        line(" \n", 0.9F, Rect{{0.1, 0.3}, {0.2, 0.02}}),
        {{}, Rect{{0.1, 0.4}, {0.2, 0.02}}},
        line("covered", 0.9F, Rect{{0.1, 0.7}, {0.2, 0.02}}),
    };
    const std::vector<Rect> axFrames = {Rect{{100, 280}, {200, 20}}};
    const auto regions = regionsFromObservations(observations, window, axFrames, defaultIoUThreshold, defaultMinimumConfidence, 200);
    ASSERT_EQ(texts(regions), (std::vector<std::string>{"first", "second row"}));
    EXPECT_EQ(regions[1].role, "ocr_text");
    EXPECT_EQ(regions[1].source, "perception");
    EXPECT_FLOAT_EQ(regions[1].confidence, 0.9F);
    EXPECT_NEAR(regions[1].localFrame.minY(), 480, 1e-9);
    for (int maxRegions : {0, -5, 1})
        EXPECT_EQ(regionsFromObservations(observations, window, axFrames, 0.6, 0.25F, maxRegions).size(), 1u);
}

TEST(VisionPerceptionTest, SummaryCarriesAReasonOnlyWhenThereIsOne)
{
    VisionPerceptionResult ok{"ok", "vision", {region("a", 0, 0)}, std::nullopt};
    EXPECT_EQ(ok.summaryJSON(), nlohmann::json::parse(R"({"status":"ok","engine":"vision","regionCount":1})"));
    VisionPerceptionResult timeout{"timeout", "vision", {}, "vision_ocr_timed_out"};
    EXPECT_EQ(timeout.summaryJSON(),
        nlohmann::json::parse(R"({"status":"timeout","engine":"vision","regionCount":0,"reason":"vision_ocr_timed_out"})"));
}

} // namespace
} // namespace orvane
