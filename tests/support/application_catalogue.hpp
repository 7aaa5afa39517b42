#pragma once
// The real applications the end-to-end suites and the benchmarks launch on a headless desktop,
// each described once: how it starts (with the flags that keep it private to the desktop and off
// the network), the title of the window that shows it started, how long that and its first
// accessibility tree may take, and the files it needs (documents, profiles), written into the
// desktop's folder.
//
// applicationCatalogue() is the set the catalogue suite and its benchmark observe: one or more of
// each kind of accessibility adaptor the provider meets on a Linux desktop (GTK 3, GTK 4, Qt 5,
// Chromium, Gecko, LibreOffice's VCL through GTK 3) and an application with no accessibility at
// all, each opening a small document of its own so that what its tree must show is known.

#include "support/e2e_bounds.hpp"
#include "support/headless_desktop.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace orvane::testing {

struct DesktopApplication {
    std::vector<std::string> argv;
    // Text in the title of the window that shows the application has started.
    std::string windowTitle;
    // What a suite calls it in pidOf(); the window title when empty.
    std::string name = {};
    // Until its window shows.
    std::chrono::milliseconds windowBound = E2EBounds::windowBound;
    // Until its accessibility tree shows its content, once its window shows.
    std::chrono::milliseconds treeBound = E2EBounds::treeBound;

    // The same application under `newName` in pidOf().
    DesktopApplication named(const std::string& newName) const
    {
        auto renamed = *this;
        renamed.name = newName;
        return renamed;
    }
};

namespace ApplicationCatalogue {

// How the provider's requests name the calculator ("app"), and the name of its 7 button (GTK 4
// doubles its names).
inline const std::string calculatorApp = "org.gnome.Calculator";
inline const std::string calculatorSevenButton = "7 7";

// `text` in a file of the desktop's folder; its path.
std::string writeDocument(const HeadlessDesktop& desktop, const std::string& fileName, const std::string& text);

// gnome-calculator (GTK 4).
DesktopApplication calculator();
// mousepad (GTK 3), on its own instead of joining a running one; with a document, its window
// title is the document's file name.
DesktopApplication mousepad(const std::string& documentPath = {});
// gnome-text-editor (GTK 4), on its own.
DesktopApplication textEditor(const std::string& documentPath = {});
// featherpad (Qt 5).
DesktopApplication featherpad(const std::string& documentPath);
// xterm (no accessibility) titled `title`, running `shellCommand` in sh.
DesktopApplication xterm(const std::string& title, const std::string& shellCommand);
// Chromium opening `url` with its accessibility tree built, in the profile `profile` of the
// desktop's folder (see HeadlessDesktop::chromiumCommand).
DesktopApplication chromium(const HeadlessDesktop& desktop, const std::string& url, const std::string& windowTitle,
    const std::string& profile = "chromium");
// Firefox (Gecko) opening `url` in a fresh profile `profile` of the desktop's folder that keeps
// it off the network and out of its first-run pages.
DesktopApplication firefox(const HeadlessDesktop& desktop, const std::string& url, const std::string& windowTitle,
    const std::string& profile = "firefox-profile");
// LibreOffice Writer (VCL through GTK 3) opening `documentPath` in a fresh profile `profile` of
// the desktop's folder. The launcher script starts soffice.bin, which owns the window.
DesktopApplication writer(const HeadlessDesktop& desktop, const std::string& documentPath, const std::string& windowTitle,
    const std::string& profile = "writer-profile");

} // namespace ApplicationCatalogue

struct CatalogueApplication {
    // How reports name it: the application and its toolkit.
    std::string label;
    DesktopApplication application;
    // Text its observation shows once it shows the document (for an application without
    // accessibility, text its window's recognised text holds).
    std::string content;
    // It exports an accessibility tree.
    bool accessible = true;
};

// Writes the documents and profiles into the desktop's folder and answers the catalogue.
std::vector<CatalogueApplication> applicationCatalogue(const HeadlessDesktop& desktop);

} // namespace orvane::testing
