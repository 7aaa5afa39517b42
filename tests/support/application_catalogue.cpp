#include "application_catalogue.hpp"

#include <filesystem>
#include <fstream>

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

// Browsers start their first window in a fresh profile; Writer its first document in one.
constexpr auto browserWindowBound = 40000ms;
constexpr auto browserTreeBound = 30000ms;
constexpr auto writerWindowBound = 90000ms;
constexpr auto writerTreeBound = 30000ms;

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// Preferences that keep a fresh Firefox profile from reaching any server (every request goes to
// a proxy on a closed local port, and the services that would ask are off) and out of its
// first-run pages.
constexpr const char* firefoxOfflinePreferences = R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.startup.page", 0);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.auto", false);
user_pref("app.update.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("network.proxy.type", 1);
user_pref("network.proxy.http", "127.0.0.1");
user_pref("network.proxy.http_port", 9);
user_pref("network.proxy.ssl", "127.0.0.1");
user_pref("network.proxy.ssl_port", 9);
user_pref("network.proxy.allow_hijacking_localhost", true);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.dns.disablePrefetch", true);
user_pref("network.prefetch-next", false);
user_pref("network.http.speculative-parallel-limit", 0);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("browser.safebrowsing.downloads.remote.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("extensions.getAddons.cache.enabled", false);
user_pref("extensions.systemAddon.update.enabled", false);
user_pref("services.settings.server", "http://127.0.0.1:9/");
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.newtabpage.activity-stream.feeds.topsites", false);
user_pref("browser.newtabpage.activity-stream.feeds.section.topstories", false);
user_pref("browser.region.network.url", "");
user_pref("browser.search.update", false);
user_pref("media.gmp-manager.url", "");
user_pref("browser.sessionstore.resume_from_crash", false);
)";

} // namespace

namespace ApplicationCatalogue {

std::string writeDocument(const HeadlessDesktop& desktop, const std::string& fileName, const std::string& text)
{
    const std::string path = desktop.folder() + "/" + fileName;
    writeFile(path, text);
    return path;
}

DesktopApplication calculator()
{
    return {{"gnome-calculator"}, "Calculator"};
}

DesktopApplication mousepad(const std::string& documentPath)
{
    if (documentPath.empty())
        return {{"mousepad", "--disable-server"}, "Mousepad"};
    return {{"mousepad", "--disable-server", documentPath}, std::filesystem::path(documentPath).filename().string()};
}

DesktopApplication textEditor(const std::string& documentPath)
{
    if (documentPath.empty())
        return {{"gnome-text-editor", "--standalone"}, "Text Editor"};
    return {{"gnome-text-editor", "--standalone", documentPath}, std::filesystem::path(documentPath).filename().string()};
}

DesktopApplication featherpad(const std::string& documentPath)
{
    return {{"featherpad", documentPath}, std::filesystem::path(documentPath).filename().string()};
}

DesktopApplication xterm(const std::string& title, const std::string& shellCommand)
{
    return {{"xterm", "-T", title, "-e", "sh", "-c", shellCommand}, title};
}

DesktopApplication chromium(const HeadlessDesktop& desktop, const std::string& url, const std::string& windowTitle, const std::string& profile)
{
    return {desktop.chromiumCommand(url, profile), windowTitle, {}, browserWindowBound, browserTreeBound};
}

DesktopApplication firefox(const HeadlessDesktop& desktop, const std::string& url, const std::string& windowTitle, const std::string& profile)
{
    const std::string folder = desktop.folder() + "/" + profile;
    std::filesystem::create_directories(folder);
    writeFile(folder + "/user.js", firefoxOfflinePreferences);
    return {{"env", "MOZ_CRASHREPORTER_DISABLE=1", "firefox-esr", "-no-remote", "-new-instance", "-profile", folder, url}, windowTitle, {},
        browserWindowBound, browserTreeBound};
}

DesktopApplication writer(const HeadlessDesktop& desktop, const std::string& documentPath, const std::string& windowTitle,
    const std::string& profile)
{
    return {{"env", "SAL_USE_VCLPLUGIN=gtk3", "soffice", "--writer", "--norestore", "--nologo",
                "-env:UserInstallation=file://" + desktop.folder() + "/" + profile, documentPath},
        windowTitle, {}, writerWindowBound, writerTreeBound};
}

} // namespace ApplicationCatalogue

std::vector<CatalogueApplication> applicationCatalogue(const HeadlessDesktop& desktop)
{
    using namespace ApplicationCatalogue;
    const std::string page = writeDocument(desktop, "catalogue-page.html",
        "<!doctype html><html><head><title>Catalogue Page</title></head><body>"
        "<h1>Catalogue heading</h1><p>A paragraph about the quiet harbour.</p>"
        "<p><a href=\"catalogue-page.html\">The same page again</a></p></body></html>\n");
    const auto zenityEntry
        = DesktopApplication{{"zenity", "--entry", "--title", "Catalogue Entry", "--text", "Name of the lighthouse"}, "Catalogue Entry"};
    return {
        {"gnome-calculator (GTK 4)", calculator(), " button 7 7"},
        {"mousepad (GTK 3)", mousepad(writeDocument(desktop, "catalogue-mousepad.txt", "Mousepad holds the lighthouse keeper's notes.\n")),
            "lighthouse keeper's notes"},
        {"zenity (GTK 3)", zenityEntry, "Name of the lighthouse"},
        {"chromium", chromium(desktop, "file://" + page, "Catalogue Page", "catalogue-chromium"), "quiet harbour"},
        {"featherpad (Qt 5)", featherpad(writeDocument(desktop, "catalogue-featherpad.txt", "FeatherPad holds the ferry timetable.\n")),
            "ferry timetable"},
        {"firefox-esr (Gecko)", firefox(desktop, "file://" + page, "Catalogue Page", "catalogue-firefox-profile"), "quiet harbour"},
        {"libreoffice-writer (VCL, GTK 3)",
            writer(desktop, writeDocument(desktop, "catalogue-writer.txt", "Writer holds the chapter about the tides.\n"),
                "catalogue-writer", "catalogue-libreoffice-profile"),
            "chapter about the tides"},
        {"gnome-text-editor (GTK 4)",
            textEditor(writeDocument(desktop, "catalogue-editor.txt", "Text Editor holds the harbour master's log.\n")),
            "harbour master's log"},
        {"xterm (no accessibility)", xterm("Catalogue Terminal", "echo lighthouse; exec sh"), "lighthouse", false},
    };
}

} // namespace orvane::testing
