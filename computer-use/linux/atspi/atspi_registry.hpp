#pragma once
// Calls on the AT-SPI registry, which tells toolkits what assistive technologies listen to.

typedef struct _GDBusConnection GDBusConnection;

namespace orvane::AtspiRegistry {

// Registers `event` ("object:state-changed", "focus:", ...) for this connection's listeners, with
// a blocking call of at most `timeoutMilliseconds` (two with a registry that takes the older
// form); answers whether the registry took it. Toolkits send only the events somebody listens to.
bool registerEvent(GDBusConnection* connection, const char* event, int timeoutMilliseconds);

} // namespace orvane::AtspiRegistry
