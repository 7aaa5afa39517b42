#pragma once
// The one table that translates AT-SPI roles into the system's accessibility vocabulary: the
// role, an optional subrole and the role description each AT-SPI role is shown as. Roles with
// no counterpart are absent here and keep AT-SPI's own localised role name. Constant data;
// safe on any thread.

#include <atspi/atspi-constants.h>

#include <optional>
#include <span>
#include <string_view>

namespace orvane::AtspiRoleTable {

struct Mapping {
    AtspiRole atspiRole;
    std::string_view role;
    std::string_view subrole;
    std::string_view roleDescription;
};

std::span<const Mapping> mappings();
std::optional<Mapping> mapping(AtspiRole role);
// The vocabulary's role of an object: the table's role, "AXApplication" for applications,
// entries and text split by the multi-line state, "AXUnknown" for roles the table lacks.
std::string_view vocabularyRole(AtspiRole role, bool multiLine);

} // namespace orvane::AtspiRoleTable
