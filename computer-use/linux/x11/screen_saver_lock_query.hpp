#pragma once
// Whether the session's screen is locked, asked of the desktop's screen saver service on the
// session bus (org.freedesktop.ScreenSaver, else org.gnome.ScreenSaver, method GetActive).
// No service, no bus or no answer within the bound reads as not locked. Never starts a bus.
// Stateless; safe from any thread (each call opens and closes its own connection).

namespace orvane::ScreenSaverLockQuery {

inline constexpr int callTimeoutMilliseconds = 500;

bool isScreenLocked();

} // namespace orvane::ScreenSaverLockQuery
