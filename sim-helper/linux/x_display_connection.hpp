#pragma once
// One Xlib connection to a local display, owned by exactly one object and closed once. Xlib's
// default error handlers end the process; the helper must outlive a device display that goes
// away, so `installNonFatalErrorHandlers` replaces them: protocol errors are counted per
// connection (read them with `ErrorTrap`), and a broken connection is only marked broken.
//
// Thread rules: Xlib is initialised for threads; still, each connection is used by one owner,
// which serialises its own calls.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <X11/Xlib.h>

namespace orvane::simhelper {

class XDisplayConnection {
public:
    // Opens a local display (":N" or ":N.S"); nothing for any other name, so that a UDID can
    // never make the helper reach over the network.
    static std::unique_ptr<XDisplayConnection> open(const std::string& displayName);
    static bool isLocalDisplayName(const std::string& displayName);
    // Once per process, before the first connection.
    static void installNonFatalErrorHandlers();

    ~XDisplayConnection();
    XDisplayConnection(const XDisplayConnection&) = delete;
    XDisplayConnection& operator=(const XDisplayConnection&) = delete;

    Display* get() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    const std::string& name() const { return name_; }
    bool broken() const { return broken_->load(); }
    bool hasExtension(const char* name) const;

private:
    XDisplayConnection(Display* display, std::string name);
    Display* display_;
    std::string name_;
    std::shared_ptr<std::atomic<bool>> broken_;
};

// Counts the protocol errors of one connection between its construction and `failed()`,
// which syncs first so that every error of the requests made so far has arrived.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    bool failed();

private:
    Display* display_;
    unsigned long before_;
};

} // namespace orvane::simhelper
