#pragma once
// The display scale an X desktop asks for: the "Xft.dpi" resource of the server's resource
// database (the RESOURCE_MANAGER text xrdb loads), read the way toolkits read it. Text of the
// form "name:\tvalue" per line; "!" starts a comment, "#" a preprocessor line, a backslash at
// the end of a line continues it. An exact "Xft.dpi" entry wins over the loose forms "*dpi",
// "*.dpi" and "Xft*dpi"; among entries of one kind the last wins. Pure functions.

#include <optional>
#include <string_view>

namespace orvane::DisplayScaleResources {

// The resolution at which the scale is 1.
inline constexpr double referenceDotsPerInch = 96;

// The "Xft.dpi" value, absent when there is none or it is not a positive number.
std::optional<double> xftDotsPerInch(std::string_view resourceManagerText);
// dotsPerInch / 96, or 1 without a value.
double scaleFactor(std::optional<double> dotsPerInch);

} // namespace orvane::DisplayScaleResources
