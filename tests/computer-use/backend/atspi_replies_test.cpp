// Reading AT-SPI replies: state sets from their two 32-bit words, interface lists and action names.

#include "linux/atspi/atspi_replies.hpp"
#include "linux/runtime/glib_handles.hpp"

#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

OwnedVariant words(const std::vector<guint32>& values)
{
    return ownedVariant(g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, values.data(), values.size(), sizeof(guint32)));
}

TEST(AtspiReplies, StatesAreTheBitsOfTheFirstTwoWords)
{
    struct Case {
        const char* what;
        std::vector<guint32> words;
        std::vector<std::size_t> states;
    };
    const Case cases[] = {
        {"no words", {}, {}},
        {"first word", {1u << ATSPI_STATE_ENABLED | 1u << ATSPI_STATE_FOCUSED}, {ATSPI_STATE_ENABLED, ATSPI_STATE_FOCUSED}},
        {"lowest and highest bit of both words", {0x80000001u, 0x80000001u}, {0, 31, 32, 63}},
        {"a third word is not read", {0, 1, 0xffffffffu}, {32}},
    };
    for (const auto& row : cases) {
        AtspiReplies::States expected;
        for (const auto state : row.states)
            expected.set(state);
        const auto set = words(row.words);
        EXPECT_EQ(AtspiReplies::statesFromWords(set.get()), expected) << row.what;
        const auto reply = ownedVariant(g_variant_new("(@au)", set.get()));
        EXPECT_EQ(AtspiReplies::states(reply.get()), expected) << row.what << " in a GetState reply";
    }
    const auto notWords = ownedVariant(g_variant_new_string("focused"));
    EXPECT_EQ(AtspiReplies::statesFromWords(notWords.get()), AtspiReplies::States{});
}

TEST(AtspiReplies, InterfacesTellTheAtspiInterfacesNamed)
{
    const char* named[] = {"org.a11y.atspi.Accessible", "org.a11y.atspi.Text", "org.a11y.atspi.TableCell", "org.example.Text"};
    const auto reply = ownedVariant(g_variant_new("(@as)", g_variant_new_strv(named, std::size(named))));
    const auto interfaces = AtspiReplies::interfaces(reply.get());
    struct Case {
        const char* name;
        bool contained;
    };
    const Case cases[] = {
        {"org.a11y.atspi.Accessible", true},
        {"org.a11y.atspi.Text", true},
        {"org.a11y.atspi.TableCell", true},
        {"org.a11y.atspi.Table", false},
        {"org.a11y.atspi.EditableText", false},
        {"org.a11y.atspi.Value", false},
        {"org.example.Text", false},
        {"Text", false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(interfaces.contains(row.name), row.contained) << row.name;
    const auto none = ownedVariant(g_variant_new("(@as)", g_variant_new_strv(nullptr, 0)));
    EXPECT_FALSE(AtspiReplies::interfaces(none.get()).contains("org.a11y.atspi.Accessible"));
}

TEST(AtspiReplies, ActionNamesAreTheLocalisedNamesInOrder)
{
    const auto reply = ownedVariant(g_variant_new_parsed("([('click', 'Clicks the button', '<Alt>c'), ('', '', ''), ('Ouvrir', '', '')],)"));
    EXPECT_EQ(AtspiReplies::localizedActionNames(reply.get()), (std::vector<std::string>{"click", "", "Ouvrir"}));
    const auto none = ownedVariant(g_variant_new_parsed("(@a(sss) [],)"));
    EXPECT_TRUE(AtspiReplies::localizedActionNames(none.get()).empty());
    const auto name = ownedVariant(g_variant_new_parsed("('press',)"));
    EXPECT_EQ(AtspiReplies::stringReply(name.get()), "press");
    const auto other = ownedVariant(g_variant_new_parsed("(7,)"));
    EXPECT_TRUE(AtspiReplies::localizedActionNames(other.get()).empty());
    EXPECT_EQ(AtspiReplies::stringReply(other.get()), "");
}

} // namespace
} // namespace orvane
