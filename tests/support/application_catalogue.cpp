#include "application_catalogue.hpp"

#include <filesystem>
#include <fstream>

namespace orvane::testing {
namespace {

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// A profile that keeps Firefox off the network and out of its first-run pages.
void writeFirefoxProfile(const std::string& folder)
{
    writeFile(folder + "/user.js",
        "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
        "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
        "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
        "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
        "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
        "user_pref(\"app.update.enabled\", false);\n"
        "user_pref(\"app.normandy.enabled\", false);\n"
        "user_pref(\"browser.newtabpage.enabled\", false);\n"
        "user_pref(\"browser.newtabpage.activity-stream.feeds.section.topstories\", false);\n"
        "user_pref(\"browser.safebrowsing.downloads.remote.enabled\", false);\n"
        "user_pref(\"browser.safebrowsing.malware.enabled\", false);\n"
        "user_pref(\"browser.safebrowsing.phishing.enabled\", false);\n"
        "user_pref(\"network.captive-portal-service.enabled\", false);\n"
        "user_pref(\"network.connectivity-service.enabled\", false);\n"
        "user_pref(\"extensions.getAddons.cache.enabled\", false);\n"
        "user_pref(\"browser.startup.page\", 0);\n");
}

} // namespace

std::vector<CatalogueApplication> applicationCatalogue(const HeadlessDesktop& desktop)
{
    const auto& folder = desktop.folder();
    const std::string page = folder + "/catalogue-page.html";
    writeFile(page,
        "<!doctype html><html><head><title>Catalogue Page</title></head><body>"
        "<h1>Catalogue heading</h1><p>A paragraph about the quiet harbour.</p>"
        "<p><a href=\"catalogue-page.html\">The same page again</a></p></body></html>\n");
    writeFile(folder + "/catalogue-mousepad.txt", "Mousepad holds the lighthouse keeper's notes.\n");
    writeFile(folder + "/catalogue-featherpad.txt", "FeatherPad holds the ferry timetable.\n");
    writeFile(folder + "/catalogue-editor.txt", "Text Editor holds the harbour master's log.\n");
    writeFile(folder + "/catalogue-writer.txt", "Writer holds the chapter about the tides.\n");
    const std::string firefoxProfile = folder + "/catalogue-firefox-profile";
    std::filesystem::create_directories(firefoxProfile);
    writeFirefoxProfile(firefoxProfile);

    return {
        {"gnome-calculator (GTK 4)", {"gnome-calculator"}, "Calculator", " button 7 7"},
        {"mousepad (GTK 3)", {"mousepad", "--disable-server", folder + "/catalogue-mousepad.txt"}, "catalogue-mousepad.txt",
            "lighthouse keeper's notes"},
        {"zenity (GTK 3)", {"zenity", "--entry", "--title", "Catalogue Entry", "--text", "Name of the lighthouse"}, "Catalogue Entry",
            "Name of the lighthouse"},
        {"chromium", desktop.chromiumCommand("file://" + page, "catalogue-chromium"), "Catalogue Page", "quiet harbour"},
        {"featherpad (Qt 5)", {"featherpad", folder + "/catalogue-featherpad.txt"}, "catalogue-featherpad.txt", "ferry timetable"},
        {"firefox-esr (Gecko)", {"firefox-esr", "-no-remote", "-new-instance", "-profile", firefoxProfile, "file://" + page},
            "Catalogue Page", "quiet harbour"},
        // The launcher script starts soffice.bin, which owns the window.
        {"libreoffice-writer (VCL, GTK 3)",
            {"env", "SAL_USE_VCLPLUGIN=gtk3", "soffice", "--writer", "--norestore", "--nologo",
                "-env:UserInstallation=file://" + folder + "/catalogue-libreoffice-profile", folder + "/catalogue-writer.txt"},
            "catalogue-writer", "chapter about the tides"},
        {"gnome-text-editor (GTK 4)", {"gnome-text-editor", "--standalone", folder + "/catalogue-editor.txt"}, "catalogue-editor.txt",
            "harbour master's log"},
        {"xterm (no accessibility)", {"xterm", "-T", "Catalogue Terminal", "-e", "sh", "-c", "echo lighthouse; exec sh"},
            "Catalogue Terminal", "lighthouse", false},
    };
}

} // namespace orvane::testing
