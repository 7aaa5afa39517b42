#include "linux/atspi/atspi_role_table.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orvane {
namespace {

// Every row is the one its AT-SPI role finds (a second row for a role would never be read), and
// the vocabulary role of each AT-SPI role is its row's, but for the two the multi-line state
// splits.
TEST(AtspiRoleTableTest, EveryRowIsTheOneItsRoleFindsAndNamesItsVocabularyRole)
{
    std::set<int> seen;
    for (const auto& row : AtspiRoleTable::mappings()) {
        SCOPED_TRACE(std::string(row.role) + " " + std::string(row.roleDescription));
        EXPECT_TRUE(seen.insert(static_cast<int>(row.atspiRole)).second) << "a second row for AT-SPI role " << row.atspiRole;
        const auto found = AtspiRoleTable::mapping(row.atspiRole);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->role, row.role);
        EXPECT_EQ(found->subrole, row.subrole);
        EXPECT_EQ(found->roleDescription, row.roleDescription);
        EXPECT_TRUE(row.role.starts_with("AX"));
        EXPECT_TRUE(row.subrole.empty() || row.subrole.starts_with("AX"));
        // Only containers the renderer flattens, and the unknown role, go without a description.
        if (row.roleDescription.empty()) {
            EXPECT_TRUE(row.role == "AXGroup" || row.role == "AXUnknown");
        }
        if (row.atspiRole != ATSPI_ROLE_ENTRY && row.atspiRole != ATSPI_ROLE_TEXT) {
            EXPECT_EQ(AtspiRoleTable::vocabularyRole(row.atspiRole, false), row.role);
            EXPECT_EQ(AtspiRoleTable::vocabularyRole(row.atspiRole, true), row.role);
        }
    }
    EXPECT_EQ(AtspiRoleTable::vocabularyRole(ATSPI_ROLE_ENTRY, true), "AXTextArea");
    EXPECT_EQ(AtspiRoleTable::vocabularyRole(ATSPI_ROLE_TEXT, false), "AXTextField");
    EXPECT_EQ(AtspiRoleTable::vocabularyRole(ATSPI_ROLE_APPLICATION, false), "AXApplication");
    EXPECT_EQ(AtspiRoleTable::vocabularyRole(ATSPI_ROLE_CHART, false), "AXUnknown");
    EXPECT_FALSE(AtspiRoleTable::mapping(ATSPI_ROLE_CHART));
}

} // namespace
} // namespace orvane
