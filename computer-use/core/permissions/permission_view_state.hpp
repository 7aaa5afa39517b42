#pragma once
// What the permission onboarding window shows for a permission status: its title, subtitle
// and either the progress spinner, the missing permissions as cards (Accessibility first),
// or the "Done" button. Pure; the window toolkit draws it.

#include "core/permissions/permission_kind.hpp"
#include "core/permissions/permission_status_snapshot.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct PermissionCard {
    PermissionKind kind;
    std::string name;
    std::string description;
    // The symbol at the card's left and what it is described as.
    std::string symbolName;
    std::string symbolDescription;
    bool operator==(const PermissionCard&) const = default;
};

struct PermissionViewState {
    enum class Stage { notYetChecked, somethingMissing, bothGranted };

    Stage stage = Stage::notYetChecked;
    std::string title;
    std::string subtitle;
    // One per missing permission, only while something is missing.
    std::vector<PermissionCard> cards;
    bool operator==(const PermissionViewState&) const = default;

    // `status` is absent until the first check has finished.
    static PermissionViewState forStatus(const std::optional<PermissionStatusSnapshot>& status);
};

namespace PermissionWindowLayout {

inline constexpr const char* windowTitle = "Enable Orvane Computer Use";
inline constexpr double windowWidth = 300;
inline constexpr double windowHeight = 315;
inline constexpr const char* doneButtonTitle = "Done";
inline constexpr const char* allowButtonTitle = "Allow";

} // namespace PermissionWindowLayout

} // namespace orvane
