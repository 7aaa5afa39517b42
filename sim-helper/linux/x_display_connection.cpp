#include "linux/x_display_connection.hpp"

#include <map>
#include <mutex>
#include <regex>

namespace orvane::simhelper {

namespace {

std::mutex errorCountsLock;
std::map<Display*, unsigned long>& errorCounts()
{
    static std::map<Display*, unsigned long> counts;
    return counts;
}

int countProtocolError(Display* display, XErrorEvent*)
{
    std::lock_guard guard(errorCountsLock);
    ++errorCounts()[display];
    return 0;
}

int ignoreIoError(Display*)
{
    return 0;
}

void markBroken(Display*, void* flag)
{
    static_cast<std::atomic<bool>*>(flag)->store(true);
}

unsigned long errorCount(Display* display)
{
    std::lock_guard guard(errorCountsLock);
    auto it = errorCounts().find(display);
    return it == errorCounts().end() ? 0 : it->second;
}

} // namespace

void XDisplayConnection::installNonFatalErrorHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(countProtocolError);
        XSetIOErrorHandler(ignoreIoError);
    });
}

bool XDisplayConnection::isLocalDisplayName(const std::string& displayName)
{
    static const std::regex local(R"(^:[0-9]{1,6}(\.[0-9]{1,3})?$)");
    return std::regex_match(displayName, local);
}

std::unique_ptr<XDisplayConnection> XDisplayConnection::open(const std::string& displayName)
{
    if (!isLocalDisplayName(displayName))
        return nullptr;
    installNonFatalErrorHandlers();
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return nullptr;
    return std::unique_ptr<XDisplayConnection>(new XDisplayConnection(display, displayName));
}

XDisplayConnection::XDisplayConnection(Display* display, std::string name)
    : display_(display), name_(std::move(name)), broken_(std::make_shared<std::atomic<bool>>(false))
{
    // Without this, a display that goes away would end the whole helper.
    XSetIOErrorExitHandler(display_, markBroken, broken_.get());
}

XDisplayConnection::~XDisplayConnection()
{
    {
        std::lock_guard guard(errorCountsLock);
        errorCounts().erase(display_);
    }
    XCloseDisplay(display_);
}

bool XDisplayConnection::hasExtension(const char* name) const
{
    int opcode = 0;
    int event = 0;
    int error = 0;
    return XQueryExtension(display_, name, &opcode, &event, &error) != 0;
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), before_(errorCount(display)) {}

bool ErrorTrap::failed()
{
    XSync(display_, False);
    return errorCount(display_) != before_;
}

} // namespace orvane::simhelper
