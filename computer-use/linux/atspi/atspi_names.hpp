#pragma once
// The AT-SPI D-Bus names the backend calls: interfaces and well-known object paths.

namespace orvane::AtspiNames {

inline constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
inline constexpr const char* actionInterface = "org.a11y.atspi.Action";
inline constexpr const char* applicationInterface = "org.a11y.atspi.Application";
inline constexpr const char* cacheInterface = "org.a11y.atspi.Cache";
inline constexpr const char* componentInterface = "org.a11y.atspi.Component";
inline constexpr const char* editableTextInterface = "org.a11y.atspi.EditableText";
inline constexpr const char* hyperlinkInterface = "org.a11y.atspi.Hyperlink";
inline constexpr const char* selectionInterface = "org.a11y.atspi.Selection";
inline constexpr const char* textInterface = "org.a11y.atspi.Text";
inline constexpr const char* valueInterface = "org.a11y.atspi.Value";
inline constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

// An application's root object, its bulk cache, the null reference and the registry.
inline constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
inline constexpr const char* cachePath = "/org/a11y/atspi/cache";
inline constexpr const char* nullPath = "/org/a11y/atspi/null";
inline constexpr const char* registryPath = "/org/a11y/atspi/registry";

} // namespace orvane::AtspiNames
