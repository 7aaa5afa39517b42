#include "logic/accessibility_element.hpp"

#include <gtest/gtest.h>

namespace orvane::simhelper {
namespace {

// A tiny element for the walk; the scripted device's builder is tested through the session.
struct Element final : AccessibilityElement {
    std::optional<std::string> role_, label_, title_, value_;
    std::optional<ElementFrame> frame_;
    std::vector<std::shared_ptr<AccessibilityElement>> children_;
    std::optional<std::string> role() const override { return role_; }
    std::optional<std::string> label() const override { return label_; }
    std::optional<std::string> title() const override { return title_; }
    std::optional<std::string> value() const override { return value_; }
    std::optional<ElementFrame> frame() const override { return frame_; }
    std::vector<std::shared_ptr<AccessibilityElement>> children() const override { return children_; }
};

std::shared_ptr<Element> element(std::optional<std::string> role, std::optional<std::string> label,
                                 std::optional<ElementFrame> frame = std::nullopt) {
    auto e = std::make_shared<Element>();
    e->role_ = std::move(role);
    e->label_ = std::move(label);
    e->frame_ = frame;
    return e;
}

TEST(AxNodeCollectionTest, ThreeHundredLabelledElementsYieldTheFirst256InPreOrder) {
    auto root = element("application", std::nullopt);
    for (int i = 0; i < 300; ++i) root->children_.push_back(element("button", "b" + std::to_string(i)));
    std::vector<AxNodePayload> nodes;
    AxNodeCollection::collectAxNodes(*root, 0, nodes);
    ASSERT_EQ(nodes.size(), 256u);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].index, static_cast<std::int64_t>(i));
        EXPECT_EQ(nodes[i].name, "b" + std::to_string(i));
    }
}

TEST(AxNodeCollectionTest, DepthLimitAndSkippedContainers) {
    // A chain of 14 labelled levels: depths 0…12 are listed, depth 13 is not.
    auto root = element("group", "level0");
    auto parent = root;
    for (int depth = 1; depth <= 13; ++depth) {
        auto child = element("group", "level" + std::to_string(depth));
        parent->children_.push_back(child);
        parent = child;
    }
    std::vector<AxNodePayload> nodes;
    AxNodeCollection::collectAxNodes(*root, 0, nodes);
    ASSERT_EQ(nodes.size(), 13u);
    EXPECT_EQ(nodes.back().name, "level12");

    // An unlabelled container without area is skipped; its labelled child takes the next index.
    auto app = element(std::nullopt, std::nullopt, ElementFrame{0, 0, 390, 844});
    auto container = element("group", "", ElementFrame{5, 5, 0, 100});
    app->children_.push_back(container);
    auto titled = element("button", "");
    titled->title_ = "Save";
    titled->value_ = "ignored";
    container->children_.push_back(titled);
    auto valued = element("text", std::nullopt, ElementFrame{1, 2, 3, 4});
    valued->value_ = "42";
    container->children_.push_back(valued);
    nodes.clear();
    AxNodeCollection::collectAxNodes(*app, 0, nodes);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0], (AxNodePayload{0, "element", "", 0, 0, 390, 844}));
    EXPECT_EQ(nodes[1], (AxNodePayload{1, "button", "Save", 0, 0, 0, 0}));
    EXPECT_EQ(nodes[2], (AxNodePayload{2, "text", "42", 1, 2, 3, 4}));
}

} // namespace
} // namespace orvane::simhelper
