#pragma once
// The colours and type of the permission window and the drag assistant, as one style sheet
// for the default screen: a light variant, and a dark one when the theme is dark or the
// desktop prefers dark. Style classes: "orvane-background", "orvane-card", "orvane-accent",
// "orvane-title", "orvane-subtitle", "orvane-card-name", "orvane-card-description",
// "orvane-instruction", "orvane-tile-name". Main thread only.

namespace orvane::GtkPermissionPalette {

void install();

} // namespace orvane::GtkPermissionPalette
