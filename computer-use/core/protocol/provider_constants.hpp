#pragma once
// Process-wide constants of the provider. They never change at run time.

#include <array>
#include <cstddef>
#include <string_view>

namespace orvane::ProviderConstants {

inline constexpr std::string_view providerName = "orvane-computer-use-macos";
inline constexpr std::string_view providerVersion = "2.0.0";
inline constexpr int providerProtocolVersion = 2;
inline constexpr std::array<std::string_view, 2> selfBundleIds = {"com.mirendal.orvane", "com.mirendal.orvane.computer-use"};
inline constexpr std::array<std::string_view, 2> selfAppNames = {"orvane", "orvane computer use"};
inline constexpr std::array<std::string_view, 7> valueSettableRoles
    = {"AXCheckBox", "AXComboBox", "AXRadioButton", "AXSearchField", "AXSlider", "AXTextArea", "AXTextField"};
inline constexpr std::size_t maxSocketLineBytes = 16777216;
// What the unfinished and unhandled lines of all connections may hold together: room for at least
// four lines of the limit (a line's buffer holds up to twice its bytes while it grows).
inline constexpr std::size_t maxBufferedRequestBytes = 8 * maxSocketLineBytes;

} // namespace orvane::ProviderConstants
