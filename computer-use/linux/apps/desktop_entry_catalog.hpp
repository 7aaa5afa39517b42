#pragma once
// The applications installed as XDG .desktop files, and the matching of a running process to
// its entry: by desktop id or StartupWMClass against the window class, else by the program
// the entry runs against the process's executable. The catalog is read once and read again
// when one of the application folders changed. Thread-safe.

#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct DesktopEntry {
    // The file name without ".desktop", e.g. "org.gnome.Calculator".
    std::string id;
    // The localised Name.
    std::string name;
    // The file name of the program in Exec, e.g. "gnome-calculator".
    std::string program;
    std::string startupWMClass;
};

class DesktopEntryCatalog {
public:
    // The XDG application folders in priority order: the user's first, then the system's.
    static std::vector<std::string> defaultFolders();

    // `folders` are the applications folders in priority order; empty means the XDG defaults.
    explicit DesktopEntryCatalog(std::vector<std::string> folders = {});

    std::optional<DesktopEntry> match(const std::string& windowInstance, const std::string& windowClass, const std::string& executableName);
    std::vector<DesktopEntry> entries();

private:
    void refreshIfChanged();

    std::mutex lock_;
    std::vector<std::string> folders_;
    std::map<std::string, std::timespec> scannedTimes_;
    std::vector<DesktopEntry> entries_;
    bool scanned_ = false;
};

} // namespace orvane
