#include "linux/apps/desktop_entry_catalog.hpp"

#include "core/support/unicode_case.hpp"
#include "linux/runtime/glib_handles.hpp"

#include <glib.h>

#include <dirent.h>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace orvane {

namespace {

using OwnedText = OwnedChars;

std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program of an Exec line: the first word, unquoted, without its folder.
std::string programOf(const char* exec)
{
    gint argc = 0;
    gchar** argv = nullptr;
    if (!exec || !g_shell_parse_argv(exec, &argc, &argv, nullptr))
        return "";
    std::string program = argc > 0 ? baseName(argv[0]) : "";
    g_strfreev(argv);
    if (program == "env" || program == "flatpak")
        return "";
    return program;
}

std::optional<DesktopEntry> readEntry(const std::string& path, const std::string& id)
{
    OwnedKeyFile file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    OwnedText type(g_key_file_get_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr));
    if (!type || std::string(type.get()) != "Application")
        return std::nullopt;
    OwnedText name(g_key_file_get_locale_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, nullptr, nullptr));
    if (!name)
        return std::nullopt;
    OwnedText exec(g_key_file_get_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr));
    OwnedText wmClass(g_key_file_get_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS, nullptr));
    return DesktopEntry{id, name.get(), programOf(exec.get()), wmClass ? wmClass.get() : ""};
}

std::optional<std::timespec> modificationTime(const std::string& folder)
{
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0)
        return std::nullopt;
    return status.st_mtim;
}

} // namespace

std::vector<std::string> DesktopEntryCatalog::defaultFolders()
{
    std::vector<std::string> folders;
    folders.push_back(std::string(g_get_user_data_dir()) + "/applications");
    for (const char* const* folder = g_get_system_data_dirs(); *folder; ++folder)
        folders.push_back(std::string(*folder) + "/applications");
    return folders;
}

DesktopEntryCatalog::DesktopEntryCatalog(std::vector<std::string> folders)
    : folders_(folders.empty() ? defaultFolders() : std::move(folders))
{
}

void DesktopEntryCatalog::refreshIfChanged()
{
    bool changed = !scanned_;
    for (const auto& folder : folders_) {
        const auto time = modificationTime(folder);
        const auto known = scannedTimes_.find(folder);
        const bool hadTime = known != scannedTimes_.end();
        if (time.has_value() != hadTime
            || (time && hadTime && (time->tv_sec != known->second.tv_sec || time->tv_nsec != known->second.tv_nsec)))
            changed = true;
    }
    if (!changed)
        return;
    scanned_ = true;
    scannedTimes_.clear();
    entries_.clear();
    // The first folder that holds an id wins, as XDG prescribes.
    std::set<std::string> seenIds;
    for (const auto& folder : folders_) {
        if (auto time = modificationTime(folder))
            scannedTimes_[folder] = *time;
        std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(folder.c_str()), closedir);
        if (!directory)
            continue;
        while (const dirent* item = readdir(directory.get())) {
            std::string file = item->d_name;
            if (!file.ends_with(".desktop"))
                continue;
            const auto id = file.substr(0, file.size() - 8);
            if (!seenIds.insert(id).second)
                continue;
            if (auto entry = readEntry(folder + "/" + file, id))
                entries_.push_back(std::move(*entry));
        }
    }
}

std::vector<DesktopEntry> DesktopEntryCatalog::entries()
{
    std::lock_guard guard(lock_);
    refreshIfChanged();
    return entries_;
}

std::optional<DesktopEntry> DesktopEntryCatalog::match(const std::string& windowInstance, const std::string& windowClass,
    const std::string& executableName)
{
    std::lock_guard guard(lock_);
    refreshIfChanged();
    auto same = [](const std::string& left, const std::string& right) {
        return !left.empty() && !right.empty() && UnicodeCase::equalsIgnoringCase(left, right);
    };
    for (const auto& entry : entries_) {
        if (same(entry.startupWMClass, windowClass) || same(entry.startupWMClass, windowInstance))
            return entry;
    }
    for (const auto& entry : entries_) {
        if (same(entry.id, windowClass) || same(entry.id, windowInstance))
            return entry;
    }
    // The last part of a reverse-DNS id names the program ("org.xfce.mousepad").
    for (const auto& entry : entries_) {
        const auto dot = entry.id.find_last_of('.');
        if (dot != std::string::npos && (same(entry.id.substr(dot + 1), windowInstance) || same(entry.id.substr(dot + 1), executableName)))
            return entry;
    }
    for (const auto& entry : entries_) {
        if (same(entry.program, executableName))
            return entry;
    }
    return std::nullopt;
}

} // namespace orvane
