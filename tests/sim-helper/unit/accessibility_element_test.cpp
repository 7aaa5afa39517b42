#include "logic/accessibility_element.hpp"
#include "scripted/scripted_accessibility.hpp"

#include <gtest/gtest.h>

namespace orvane::simhelper {
namespace {

TEST(AxNodeCollectionTest, ThreeHundredLabelledElementsYieldTheFirst256InPreOrder)
{
    auto root = ScriptedElement::make("application", std::nullopt);
    for (int i = 0; i < 300; ++i)
        root->add(ScriptedElement::make("button", "b" + std::to_string(i)));
    std::vector<AxNodePayload> nodes;
    AxNodeCollection::collectAxNodes(*root, 0, nodes);
    ASSERT_EQ(nodes.size(), 256u);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].index, static_cast<std::int64_t>(i));
        EXPECT_EQ(nodes[i].name, "b" + std::to_string(i));
    }
}

TEST(AxNodeCollectionTest, DepthLimitAndSkippedContainers)
{
    // A chain of 14 labelled levels: depths 0…12 are listed, depth 13 is not.
    auto root = ScriptedElement::make("group", "level0");
    auto parent = root;
    for (int depth = 1; depth <= 13; ++depth)
        parent = parent->add(ScriptedElement::make("group", "level" + std::to_string(depth)));
    std::vector<AxNodePayload> nodes;
    AxNodeCollection::collectAxNodes(*root, 0, nodes);
    ASSERT_EQ(nodes.size(), 13u);
    EXPECT_EQ(nodes.back().name, "level12");

    // An unlabelled container without area is skipped; its labelled child takes the next index.
    auto app = ScriptedElement::make(std::nullopt, std::nullopt, ElementFrame{0, 0, 390, 844});
    auto container = app->add(ScriptedElement::make("group", "", ElementFrame{5, 5, 0, 100}));
    container->add(ScriptedElement::make("button", ""))->setTitle("Save").setValue("ignored");
    container->add(ScriptedElement::make("text", std::nullopt, ElementFrame{1, 2, 3, 4}))->setValue("42");
    nodes.clear();
    AxNodeCollection::collectAxNodes(*app, 0, nodes);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0], (AxNodePayload{0, "element", "", 0, 0, 390, 844}));
    EXPECT_EQ(nodes[1], (AxNodePayload{1, "button", "Save", 0, 0, 0, 0}));
    EXPECT_EQ(nodes[2], (AxNodePayload{2, "text", "42", 1, 2, 3, 4}));
}

} // namespace
} // namespace orvane::simhelper
